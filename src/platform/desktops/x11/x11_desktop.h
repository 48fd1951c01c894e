// The X11 side's entry: through DISPLAY; a display that cannot be opened
// ends the run.
#pragma once

#include "platform/desktops/desktop.h"

extern const Desktop X11Desktop;
