// The user32 calls of the Linux build: the one place that chooses the
// desktop. Over Wayland, a compositor's list of its toplevels (wlroots',
// the standard's, then KWin's), or GNOME Shell's through our
// extension; otherwise
// X11, and a Wayland session whose windows X11 can show only in part says
// so, and what to do, on standard error.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/desktops/sides.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/wayland/wayland.h"

namespace {

const Desktop *Chosen;

#define EXTENSION "the GNOME Shell extension " WINTITLES_EXTENSION_UUID

// What GnomeHint gives, where it is made up: at file scope, as a static in
// the function would need the C++ library's guard, and with it its
// exceptions.
std::string Hint;

// What a user of GNOME Shell can do to have the whole list.
const char *GnomeHint(GnomeAnswer answer) {
    switch (answer) {
    case GnomeAnswer::NoLibrary:
        return "cannot load libsystemd.so.0, which asks GNOME Shell for the window list";
    case GnomeAnswer::NoBus:
        // sd-bus finds it at DBUS_SESSION_BUS_ADDRESS, else at
        // $XDG_RUNTIME_DIR/bus, where systemd's user bus listens.
        return "cannot open the session bus, which GNOME Shell's window list comes over "
               "(set DBUS_SESSION_BUS_ADDRESS)";
    case GnomeAnswer::NoShell:
        return "GNOME Shell does not answer on the session bus";
    case GnomeAnswer::NotLoaded:
        return EXTENSION " is not loaded: log out and in once after installing it";
    case GnomeAnswer::Disabled:
        return "enable " EXTENSION " (gnome-extensions enable " WINTITLES_EXTENSION_UUID ")";
    case GnomeAnswer::OutOfDate:
        Hint = EXTENSION " is made for other releases than GNOME Shell ";
        Hint += *GnomeShellVersion() != 0 ? GnomeShellVersion() : "here";
        Hint += ": install the wintitles package made for this release";
        return Hint.c_str();
    case GnomeAnswer::Failed:
        return EXTENSION " has failed: see the Extensions app";
    case GnomeAnswer::Silent:
        return EXTENSION " is on but does not answer: log out and in once";
    case GnomeAnswer::Refused:
        Hint = "GNOME Shell shows its window list only to the installed wintitles";
        if (*GnomeExpectedProgram() != 0) {
            Hint += ", ";
            Hint += GnomeExpectedProgram();
        }
        return Hint.c_str();
    case GnomeAnswer::NotGnome:
    case GnomeAnswer::Ready:
        break;
    }
    return "the Wayland compositor offers no window list";
}

// Whether a colon-separated XDG_CURRENT_DESKTOP names GNOME.
bool NamesGnome(const char *desktops) {
    for (const char *at = desktops; at != nullptr && *at != 0;) {
        const char *end = strchr(at, ':');
        size_t length = end != nullptr ? static_cast<size_t>(end - at) : strlen(at);
        if (length == 5 && strncmp(at, "GNOME", 5) == 0)
            return true;
        at = end != nullptr ? end + 1 : nullptr;
    }
    return false;
}

const Desktop &Choose() {
    if (Chosen != nullptr)
        return *Chosen;
    // Read before connecting: libwayland takes WAYLAND_SOCKET out.
    const char *wayland = getenv("WAYLAND_DISPLAY");
    bool handed = getenv("WAYLAND_SOCKET") != nullptr;
    // Why the Wayland compositor's windows cannot be listed, if it has any.
    const char *why = nullptr;
    // A GNOME session's shell starts on its list while the compositor is
    // asked who it is; only the compositor's answer chooses.
    bool early = (handed || (wayland != nullptr && *wayland != 0)) &&
                 NamesGnome(getenv("XDG_CURRENT_DESKTOP"));
    if (early)
        StartGnomeCall();
    WaylandAnswer answer = ConnectWayland();
    if (answer == WaylandAnswer::Connected) {
        // The lists in the order of choice; GNOME's only where KWin's is not.
        // wlroots' before the standard one, which does not say which
        // window is active.
        Chosen = ConnectWlrootsList();
        if (Chosen == nullptr)
            Chosen = ConnectStandardList();
        PlasmaAnswer plasma = PlasmaAnswer::NoList;
        if (Chosen == nullptr)
            Chosen = ConnectPlasma(&plasma);
        GnomeAnswer gnome = GnomeAnswer::NotGnome;
        if (Chosen == nullptr && plasma == PlasmaAnswer::NoList)
            Chosen = ConnectGnome(OffersGlobal(GnomeShellGlobal), &gnome);
        if (gnome != GnomeAnswer::Ready && early)
            EndGnomeCall();
        if (Chosen != nullptr)
            return *Chosen;
        why = plasma == PlasmaAnswer::Ungranted
                  ? "KWin shows its window list only to an installed wintitles (see README)"
                  : GnomeHint(gnome);
        DisconnectWayland();
    } else if (early) {
        EndGnomeCall();
    }
    if (answer == WaylandAnswer::Unreachable) {
        why = "cannot connect to the Wayland compositor";
    } else if (answer == WaylandAnswer::NoLibrary) {
        why = "cannot load libwayland-client.so.0, which speaks to the Wayland compositor";
    } else if (answer == WaylandAnswer::NoRuntimeDir) {
        why = "XDG_RUNTIME_DIR is not set, which WAYLAND_DISPLAY needs";
    }
    const char *display = getenv("DISPLAY");
    if (display == nullptr || *display == 0) {
        // One line that says all, not a fallback that cannot happen.
        if (why == nullptr)
            Fatal("neither WAYLAND_DISPLAY nor DISPLAY is set");
        if (answer == WaylandAnswer::Unreachable && handed)
            Fatal(why, " of WAYLAND_SOCKET, and DISPLAY is not set");
        if (answer == WaylandAnswer::Unreachable)
            Fatal(why, " \"", wayland, "\", and DISPLAY is not set");
        Fatal(why, ", and DISPLAY is not set");
    }
    if (why != nullptr)
        Warn(why, ": only X11 windows are listed");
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
