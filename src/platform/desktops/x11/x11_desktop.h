// The X11 side's entry, which the choice takes where no list is had over
// Wayland.
#pragma once

#include "platform/desktops/desktop.h"

// X11 through DISPLAY; a display that cannot be opened ends the run.
extern const Desktop X11Desktop;
