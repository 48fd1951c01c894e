// The user32 calls of the Linux build: the one place that chooses the
// desktop. Over Wayland, a compositor's list (wlroots', the standard's,
// KWin's) or GNOME Shell's or Cinnamon's through our extension; else X11,
// saying on standard error where it shows a Wayland session only in part.
// The probes are made here, in that order; ChooseDesktop weighs them.
#include "platform/desktops/choice/choose_desktop.h"
#include "platform/desktops/deadline/deadline.h"
#include "platform/desktops/gnome/shell_extension.h"
#include "platform/desktops/plasma/kwin_list.h"
#include "platform/desktops/wayland/standard_list.h"
#include "platform/desktops/wayland/wayland.h"
#include "platform/desktops/wayland/wlroots_list.h"
#include "platform/desktops/x11/x11_desktop.h"
#include "platform/os/posix/posix.h"

namespace {

const Desktop *Chosen;

const Desktop &Choose() {
    if (Chosen != nullptr)
        return *Chosen;
    // The run's time starts as the program first asks for windows.
    StartDeadline();
    // Read before connecting: libwayland takes WAYLAND_SOCKET out.
    Probes found;
    found.waylandDisplay = SetVariable("WAYLAND_DISPLAY");
    found.handed = SetVariable("WAYLAND_SOCKET") != nullptr;
    found.emptySocket = !found.handed && getenv("WAYLAND_SOCKET") != nullptr;
    found.display = SetVariable("DISPLAY") != nullptr;
    found.currentDesktop = SetVariable("XDG_CURRENT_DESKTOP");
    // A GNOME session's shell starts on its list while the compositor is
    // asked who it is; only the compositor's answer chooses.
    bool early = CallsGnomeEarly(found);
    if (early)
        StartGnomeCall();
    found.wayland = ConnectWayland();
    if (found.wayland == WaylandAnswer::Connected) {
        // The lists in the order of choice; GNOME's only where KWin's is not.
        // wlroots' before the standard one, which does not say which
        // window is active.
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
