// The desktops the Linux build can list: each side implements the user32
// calls for one window system, and choice/choice.cpp chooses between them
// when the program first asks. The sides know nothing of each other; those
// over Wayland share one connection (wayland/).
#pragma once

#include "platform/desktops/desktop.h"

// X11 through DISPLAY; a display that cannot be opened ends the run.
extern const Desktop X11Desktop;

// Over the Wayland connection: the toplevels of a compositor that lists
// them with the standard ext_foreign_toplevel_list_v1, else NULL (none
// offered, or the list refused).
const Desktop *ConnectStandardList();

// Likewise with wlroots' zwlr_foreign_toplevel_manager_v1.
const Desktop *ConnectWlrootsList();

// What became of KWin's window list.
enum class PlasmaAnswer {
    NoList,     // not offered: not KWin, or too old a KWin
    Ungranted,  // KWin, which offers the list to granted programs only
    Ready,
};

// Over the Wayland connection: KWin's windows where it grants the list,
// else NULL with the answer saying why.
const Desktop *ConnectPlasma(PlasmaAnswer *answer);

// What became of the titles from wintitles' extension of GNOME Shell or of
// Cinnamon, both shells on mutter's family of compositors.
enum class GnomeAnswer {
    NotGnome,   // the compositor is not of mutter's family, or is a shell without extensions
    NoLibrary,  // libsystemd, which asks the shell, cannot be loaded
    NoBus,      // no session bus to ask the shell on
    NoShell,    // neither GNOME Shell nor Cinnamon on the session bus
    NotLoaded,  // the shell has not loaded the extension
    Disabled,   // the extension is installed but turned off
    OutOfDate,  // the extension is made for other releases of the shell
    Failed,     // the extension is in its error state
    Silent,     // the extension is on, or being turned on, but exports nothing
    Refused,    // the extension answers another program: the installed wintitles
    CinnamonOff,  // Cinnamon, whose extension is off or not installed
    Ready,
};

// The shell that was asked, as the lines name it: "GNOME Shell", or
// "Cinnamon" where org.gnome.Shell has no owner and org.Cinnamon has.
const char *GnomeShellShown();

// The running GNOME Shell's release, as it says (ShellVersion); "" where it
// did not say.
const char *GnomeShellVersion();

// Where the extension expects the installed wintitles, as its refusal
// says; "" where it did not say.
const char *GnomeExpectedProgram();

// The global that mutter and its fork muffin offer (GTK's own protocol),
// and wlroots and KWin do not: the sign of GNOME Shell or Cinnamon, or of
// a bare compositor of theirs, which the session bus tells apart.
constexpr const char *GnomeShellGlobal = "gtk_shell1";

// Over the session bus, where the Wayland compositor is of mutter's family
// (it offers GnomeShellGlobal: gnomeShell): the titles the extension gives
// through GNOME Shell, else through Cinnamon where the bus has no GNOME
// Shell, else NULL with the answer saying why.
const Desktop *ConnectGnome(bool gnomeShell, GnomeAnswer *answer);

// Sends the call for the titles ahead of ConnectGnome, which then awaits
// its reply, where the session is likely GNOME's; anything that fails here
// is left for ConnectGnome to meet and say.
void StartGnomeCall();

// Drops a call that StartGnomeCall sent, where the desktop is not GNOME
// Shell after all.
void EndGnomeCall();
