// The entry of the side that lists the titles from our extension of GNOME
// Shell or Cinnamon, the shells on mutter and its fork muffin.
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

// For the lines: the shell asked ("GNOME Shell", or "Cinnamon" where
// org.gnome.Shell has no owner), its release (ShellVersion), and where its
// extension's refusal expects the installed wintitles; "" where unsaid.
const char *GnomeShellShown();
const char *GnomeShellVersion();
const char *GnomeExpectedProgram();

// GTK's global, which mutter and muffin offer and wlroots and KWin do not.
constexpr const char *GnomeShellGlobal = "gtk_shell1";

// Over the session bus, where the compositor offers GnomeShellGlobal
// (gnomeShell): the titles through GNOME Shell, else through Cinnamon where
// the bus has no GNOME Shell, else NULL with the answer saying why.
const Desktop *ConnectGnome(bool gnomeShell, GnomeAnswer *answer);

// Sends the call for the titles ahead of ConnectGnome, which awaits it and
// says what failed; EndGnomeCall drops it where the shell is not there.
void StartGnomeCall();
void EndGnomeCall();
