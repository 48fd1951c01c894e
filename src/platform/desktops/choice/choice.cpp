// The user32 calls of the Linux build: the one place that chooses the
// desktop. Over Wayland, a compositor's list of its toplevels (wlroots',
// the standard's, then KWin's), or GNOME Shell's or Cinnamon's through our
// extension;
// otherwise X11, and a Wayland session whose windows X11 can show only in
// part says so, and what to do, on standard error. The probes are made
// here, in that order; what they found is weighed by ChooseDesktop.
#include "platform/desktops/choice/choose_desktop.h"
#include "platform/desktops/deadline/deadline.h"
#include "platform/desktops/sides.h"
#include "platform/desktops/wayland/wayland_connection.h"
#include "platform/os/posix/posix.h"

namespace {

const Desktop *Chosen;

// The reason a line gives, filled in: at file scope, as a static in the
// function would need the C++ library's guard, and with it its exceptions.
char ReasonText[512];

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
    if (choice.hasReason)
        Fill(ReasonText, sizeof ReasonText, Text(choice.reason),
             {{"version", choice.version}, {"path", choice.path}, {"shell", choice.shell}});
    if (choice.side == Side::None)
        Fatal(choice.fault, {{"reason", ReasonText}, {"name", choice.name}});
    if (choice.warns)
        Warn(Warning::OnlyX11, {{"reason", ReasonText}});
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
