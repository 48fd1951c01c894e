// The entry of the side that lists KWin's windows.
#pragma once

#include "platform/desktops/desktop.h"

enum class PlasmaAnswer {
    NoList,     // not offered: not KWin, or too old a KWin
    Ungranted,  // KWin, which offers the list to granted programs only
    Ready,
};

// Over the Wayland connection: KWin's windows where it grants the list,
// else NULL with the answer saying why.
const Desktop *ConnectPlasma(PlasmaAnswer *answer);
