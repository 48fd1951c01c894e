// The desktop choice from what the probes (choice.cpp) found, apart from
// them so that every case can be tested on its own.
#pragma once

#include "platform/desktops/gnome/shell_extension.h"
#include "platform/desktops/plasma/kwin_list.h"
#include "platform/desktops/wayland/wayland_answer.h"
#include "platform/desktops/messages/desktop_messages.h"

// What the environment says (by SetVariable's rule) and what the probes found.
struct Probes {
    const char *waylandDisplay = nullptr;  // WAYLAND_DISPLAY
    bool handed = false;                   // WAYLAND_SOCKET
    // Set but empty: nothing handed over, yet an unreachable compositor is
    // still said to be WAYLAND_SOCKET's, as the choice has always said.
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

// Whether GNOME Shell is asked before the compositor is asked who it is: a
// compositor is named, and XDG_CURRENT_DESKTOP names GNOME among its names.
bool CallsGnomeEarly(const Probes &found);

enum class Side {
    Wayland,  // the list had over Wayland
    X11,
    None,     // nothing to list: the run ends with the fault
};

// The side, and what ChoiceLine makes of the line said on the way.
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

// What the choice says on standard error: nothing, its fault (the side is
// None: the run ends) or else Warning::OnlyX11, with these parts.
struct ChoiceSaying {
    bool says;
    bool ends;
    Part reason;
    Part name;
};

// The line of the choice, its {reason} filled in into the buffer given
// (left as it is where the choice has no reason).
ChoiceSaying ChoiceLine(const Choice &choice, char (&reason)[512]);
