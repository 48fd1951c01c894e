// The user32 calls of the Linux build: the one place that chooses the
// desktop. A compositor that offers the list of its toplevels is used
// where WAYLAND_DISPLAY names one; otherwise X11, and a Wayland session
// whose windows X11 can show only in part says so on standard error.
#include <stdlib.h>

#include "desktop.h"
#include "posix.h"

namespace {

const Desktop *Chosen;

const Desktop &Choose() {
    if (Chosen != nullptr)
        return *Chosen;
    // Read before connecting: libwayland takes WAYLAND_SOCKET out.
    const char *wayland = getenv("WAYLAND_DISPLAY");
    bool handed = getenv("WAYLAND_SOCKET") != nullptr;
    WaylandAnswer answer;
    Chosen = ConnectWayland(&answer);
    if (Chosen != nullptr)
        return *Chosen;
    const char *display = getenv("DISPLAY");
    if (display == nullptr || *display == 0) {
        // One line that says all, not a fallback that cannot happen.
        if (answer == WaylandAnswer::NoList)
            Fatal("the Wayland compositor offers no window list, and DISPLAY is not set");
        if (answer == WaylandAnswer::Unreachable && handed)
            Fatal("cannot connect to the Wayland compositor of WAYLAND_SOCKET, and DISPLAY is "
                  "not set");
        if (answer == WaylandAnswer::Unreachable)
            Fatal("cannot connect to the Wayland compositor \"", wayland,
                  "\", and DISPLAY is not set");
        Fatal("neither WAYLAND_DISPLAY nor DISPLAY is set");
    }
    if (answer == WaylandAnswer::NoList)
        Warn("the Wayland compositor offers no window list: only X11 windows are listed");
    if (answer == WaylandAnswer::Unreachable)
        Warn("cannot connect to the Wayland compositor: only X11 windows are listed");
    Chosen = &X11Desktop;
    return *Chosen;
}

} // namespace

extern "C" {

BOOL EnumWindows(WNDENUMPROC callback, LPARAM value) {
    return Choose().EnumWindows(callback, value);
}

int GetWindowTextA(HWND window, char *text, int count) {
    return Choose().GetWindowTextA(window, text, count);
}

} // extern "C"
