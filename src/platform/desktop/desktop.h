// The desktops the Linux build can list: each side implements the user32
// calls for one window system, and user32.cpp here chooses between them
// when the program first asks. The sides know nothing of each other.
#pragma once

#include "win32.h"

struct Desktop {
    BOOL (*EnumWindows)(WNDENUMPROC callback, LPARAM value);
    int (*GetWindowTextA)(HWND window, char *text, int count);
};

// X11 through DISPLAY; a display that cannot be opened ends the run.
extern const Desktop X11Desktop;

// What became of the Wayland compositor that WAYLAND_DISPLAY names.
enum class WaylandAnswer {
    NotSet,       // WAYLAND_DISPLAY is not set
    Unreachable,  // no compositor answers there
    NoList,       // the compositor offers no list of its toplevels
    Ready,        // connected, and the list is offered
};

// Connects to the compositor; the Wayland desktop where it is Ready, else
// NULL with the answer saying why.
const Desktop *ConnectWayland(WaylandAnswer *answer);
