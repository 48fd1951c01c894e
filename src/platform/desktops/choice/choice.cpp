// The user32 calls of the Linux build: the probes of the desktops, made in
// the order of choice, which ChooseDesktop weighs.
#include "platform/desktops/choice/choose_desktop.h"
#include "platform/desktops/deadline/deadline.h"
#include "platform/desktops/gnome/shell_extension.h"
#include "platform/desktops/plasma/kwin_list.h"
#include "platform/desktops/wayland/standard_list.h"
#include "platform/desktops/wayland/wayland_connection.h"
#include "platform/desktops/wayland/wlroots_list.h"
#include "platform/desktops/x11/x11_desktop.h"
#include "platform/os/posix/posix.h"

namespace {

const Desktop *Chosen;

const Desktop &Choose() {
    if (Chosen != nullptr)
        return *Chosen;
    StartDeadline();
    // Read before connecting: libwayland takes WAYLAND_SOCKET out.
    Probes found;
    found.waylandDisplay = SetVariable("WAYLAND_DISPLAY");
    found.handed = SetVariable("WAYLAND_SOCKET") != nullptr;
    found.emptySocket = !found.handed && getenv("WAYLAND_SOCKET") != nullptr;
    found.display = SetVariable("DISPLAY") != nullptr;
    found.currentDesktop = SetVariable("XDG_CURRENT_DESKTOP");
    // The shell starts on its list while the compositor is asked who it is.
    bool early = CallsGnomeEarly(found);
    if (early)
        StartGnomeCall();
    found.wayland = ConnectWayland();
    if (found.wayland == WaylandAnswer::Connected) {
        // wlroots' before the standard one, which does not say which window
        // is active.
        Chosen = ConnectWlrootsList();
        if (Chosen == nullptr)
            Chosen = ConnectStandardList();
        if (Chosen == nullptr)
            Chosen = ConnectPlasma(&found.plasma);
        if (Chosen == nullptr && found.plasma == PlasmaAnswer::NoList)
            Chosen = ConnectGnome(OffersGlobal(GnomeShellGlobal), &found.gnome);
        if (found.gnome != GnomeAnswer::Ready && early)
            EndGnomeCall();
        found.listed = Chosen != nullptr;
        found.shell = GnomeShellShown();
        found.shellVersion = GnomeShellVersion();
        found.expectedProgram = GnomeExpectedProgram();
    } else if (early) {
        EndGnomeCall();
    }
    Choice choice = ChooseDesktop(found);
    if (choice.side == Side::Wayland)
        return *Chosen;
    if (found.wayland == WaylandAnswer::Connected)
        DisconnectWayland();
    static char reason[512];
    ChoiceSaying line = ChoiceLine(choice, reason);
    if (line.ends)
        Fatal(choice.fault, {line.reason, line.name});
    if (line.says)
        Warn(Warning::OnlyX11, {line.reason});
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
