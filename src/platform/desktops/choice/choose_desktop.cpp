#include "platform/desktops/choice/choose_desktop.h"

#include <string.h>

namespace {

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

// A bus without either shell is GNOME's fault only in a session that names
// GNOME: elsewhere it is a bare mutter or muffin, which offers no list.
Reason GnomeHint(GnomeAnswer answer, const Probes &found) {
    switch (answer) {
    case GnomeAnswer::NoLibrary:
        return Reason::NoSystemd;
    case GnomeAnswer::NoBus:
        return Reason::NoSessionBus;
    case GnomeAnswer::NoShell:
        return NamesGnome(found.currentDesktop) ? Reason::NoShell : Reason::NoWindowList;
    case GnomeAnswer::NotLoaded:
        return Reason::ExtensionNotLoaded;
    case GnomeAnswer::Disabled:
        return Reason::ExtensionDisabled;
    case GnomeAnswer::OutOfDate:
        return Reason::ExtensionOutOfDate;
    case GnomeAnswer::Failed:
        return Reason::ExtensionFailed;
    case GnomeAnswer::Silent:
        return Reason::ExtensionSilent;
    case GnomeAnswer::Refused:
        return *found.expectedProgram != 0 ? Reason::ShellRefusedAt : Reason::ShellRefused;
    case GnomeAnswer::CinnamonOff:
        return Reason::CinnamonExtensionOff;
    case GnomeAnswer::NotGnome:
    case GnomeAnswer::Ready:
        break;
    }
    return Reason::NoWindowList;
}

} // namespace

bool CallsGnomeEarly(const Probes &found) {
    return (found.handed || found.waylandDisplay != nullptr) && NamesGnome(found.currentDesktop);
}

Choice ChooseDesktop(const Probes &found) {
    Choice choice;
    if (found.wayland == WaylandAnswer::Connected && found.listed) {
        choice.side = Side::Wayland;
        return choice;
    }
    choice.hasReason = true;
    switch (found.wayland) {
    case WaylandAnswer::Connected:
        choice.reason = found.plasma == PlasmaAnswer::Ungranted
                            ? Reason::KWinUngranted
                            : GnomeHint(found.gnome, found);
        break;
    case WaylandAnswer::Unreachable:
        choice.reason = Reason::Unreachable;
        break;
    case WaylandAnswer::NoLibrary:
        choice.reason = Reason::NoWayland;
        break;
    case WaylandAnswer::NoRuntimeDir:
        choice.reason = Reason::NoRuntimeDir;
        break;
    case WaylandAnswer::NotSet:
        choice.hasReason = false;
        break;
    }
    choice.version = *found.shellVersion != 0 ? found.shellVersion : "here";
    choice.path = found.expectedProgram;
    choice.shell = found.shell;
    if (found.display) {
        choice.warns = choice.hasReason;
        return choice;
    }
    // One line that says all, not a fallback that cannot happen.
    choice.side = Side::None;
    if (!choice.hasReason) {
        choice.fault = Fault::NoDesktop;
    } else if (found.wayland == WaylandAnswer::Unreachable && (found.handed || found.emptySocket)) {
        choice.fault = Fault::NoSocketNorDisplay;
    } else if (found.wayland == WaylandAnswer::Unreachable) {
        choice.fault = Fault::NoCompositorNorDisplay;
        choice.name = found.waylandDisplay;
    } else {
        choice.fault = Fault::NoListNorDisplay;
    }
    return choice;
}

ChoiceSaying ChoiceLine(const Choice &choice, char (&reason)[512]) {
    if (choice.hasReason)
        Fill(reason, sizeof reason, Text(choice.reason),
             {{"version", choice.version}, {"path", choice.path}, {"shell", choice.shell}});
    bool ends = choice.side == Side::None;
    return {ends || choice.warns, ends, {"reason", reason}, {"name", choice.name}};
}
