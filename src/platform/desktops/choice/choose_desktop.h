// The desktop choice as a function of what the probes found, apart from
// the probing (choice.cpp), so that every case can be tested on its own.
#pragma once

#include "platform/desktops/gnome/shell_extension.h"
#include "platform/desktops/plasma/kwin_list.h"
#include "platform/desktops/wayland/wayland_answer.h"
#include "platform/os/posix/messages.h"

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

// What the choice says on standard error: nothing, its fault (where the
// side is None: the run ends) or else Warning::OnlyX11, with these parts.
struct ChoiceSaying {
    bool says;
    bool ends;
    Part reason;
    Part name;
};

// The line of the choice, its {reason} filled in into the buffer given
// (left as it is where the choice has no reason).
ChoiceSaying ChoiceLine(const Choice &choice, char (&reason)[512]);
