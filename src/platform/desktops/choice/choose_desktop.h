// The desktop choice as a function of what the probes found, apart from
// the probing (choice.cpp), so that every case can be tested on its own.
#pragma once

#include "platform/desktops/sides.h"
#include "platform/desktops/wayland/wayland.h"
#include "platform/desktops/messages/desktop_messages.h"

// What the environment says and what the probes found. The variables are
// read by SetVariable's rule (set and not empty) before anything connects,
// as libwayland takes WAYLAND_SOCKET out.
struct Probes {
    const char *waylandDisplay = nullptr;  // WAYLAND_DISPLAY
    bool handed = false;                   // WAYLAND_SOCKET
    // WAYLAND_SOCKET is there but empty: no connection is handed over, yet
    // a compositor that cannot be reached is still said to be its, as the
    // choice has always said.
    bool emptySocket = false;
    bool display = false;                 // DISPLAY
    const char *currentDesktop = nullptr; // XDG_CURRENT_DESKTOP
    WaylandAnswer wayland = WaylandAnswer::NotSet;
    bool listed = false;  // a list over Wayland was had: wlroots', the standard, KWin's or GNOME's
    PlasmaAnswer plasma = PlasmaAnswer::NoList;
    GnomeAnswer gnome = GnomeAnswer::NotGnome;
    const char *shell = "GNOME Shell"; // GnomeShellShown
    const char *shellVersion = "";     // GnomeShellVersion
    const char *expectedProgram = "";  // GnomeExpectedProgram
};

// Whether GNOME Shell is asked for the titles before the compositor is
// asked who it is: a Wayland compositor is named, and XDG_CURRENT_DESKTOP
// names GNOME (one of its colon-separated names).
bool CallsGnomeEarly(const Probes &found);

enum class Side {
    Wayland,  // the list had over Wayland
    X11,
    None,     // nothing to list: the run ends with the fault
};

// The side, and the line said on the way: a fault where the side is None,
// else Warning::OnlyX11 where warns; the line's parts are its {reason}
// (reason, filled in with its own {version}, {path} and {shell}) and
// {name}.
struct Choice {
    Side side = Side::X11;
    Fault fault = Fault::NoDesktop;
    bool warns = false;
    bool hasReason = false;
    Reason reason = Reason::NoWindowList;
    const char *name = "";
    const char *version = "";
    const char *path = "";
    const char *shell = "";
};

Choice ChooseDesktop(const Probes &found);
