// The entry of the side that lists the titles from wintitles' extension of
// GNOME Shell or of Cinnamon, shells on mutter's family of compositors.
#pragma once

#include "platform/desktops/desktop.h"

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

// The shell asked, as the lines name it: "GNOME Shell", or "Cinnamon"
// where org.gnome.Shell has no owner and org.Cinnamon has.
const char *GnomeShellShown();

// The running GNOME Shell's release (ShellVersion); "" where it did not say.
const char *GnomeShellVersion();

// Where the extension expects the installed wintitles, as its refusal
// says; "" where it did not say.
const char *GnomeExpectedProgram();

// GTK's own global, which mutter and its fork muffin offer and wlroots and
// KWin do not; the session bus tells their shells from a bare compositor.
constexpr const char *GnomeShellGlobal = "gtk_shell1";

// Over the session bus, where the compositor offers GnomeShellGlobal
// (gnomeShell): the titles through GNOME Shell, else through Cinnamon where
// the bus has no GNOME Shell, else NULL with the answer saying why.
const Desktop *ConnectGnome(bool gnomeShell, GnomeAnswer *answer);

// Sends the call for the titles ahead of ConnectGnome, which then awaits
// its reply; what fails here is left for ConnectGnome to meet and say.
void StartGnomeCall();

// Drops a call that StartGnomeCall sent, where the desktop is not GNOME
// Shell after all.
void EndGnomeCall();
