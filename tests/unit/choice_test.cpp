// The desktop choice from what the probes found: which side is listed,
// and the line on standard error, word for word, with its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktops/choice/choose_desktop.h"

namespace {

// The line as the choice writes it, or "" for none: what Fatal and Warn
// make of the message and parts that ChoiceLine gives.
std::string LineOf(const Choice &choice) {
    // The buffer is declared here, not inside the call, because ChoiceLine may leave part of the
    // line in it: it has to last until Fill below has read what said holds.
    char reason[512] = "";
    ChoiceSaying said = ChoiceLine(choice, reason);
    // No line at all, which the rows with an empty line expect: X11 alone, or a Wayland list that
    // was obtained.
    if (!said.says)
        return "";
    char line[512];
    // said.ends picks the text: the choice's own fault where the line ends the run, else the one
    // warning that only X11 windows are listed. The parts go in by position, the reason first and
    // the name second.
    Fill(line, sizeof line, said.ends ? Text(choice.fault) : Text(Warning::OnlyX11),
         {said.reason, said.name});
    return std::string("wintitles: ") + line;
}

// Shared by the rows where no shell or Plasma answer gives anything better to say. Both constants
// are plain pointers, so a row that joins one to a literal makes a std::string of it first.
const char *const Kiosk = "the Wayland compositor offers no window list";
const char *const Extension = "the GNOME Shell extension wintitles@wintitles.github.io";

// What the probes find once the compositor has answered, so that the line turns on the plasma and
// gnome answers. The field listed stays as Probes sets it: a row that has a list sets it itself.
Probes Connected(PlasmaAnswer plasma, GnomeAnswer gnome, bool display = true,
                 const char *desktops = nullptr) {
    Probes found;
    found.currentDesktop = desktops;
    found.waylandDisplay = "wayland-1";
    found.display = display;
    found.wayland = WaylandAnswer::Connected;
    found.plasma = plasma;
    found.gnome = gnome;
    return found;
}

// One row of the table. The name is only for the trace and need not be unique: each reason below
// is added twice under one name, told apart by DISPLAY.
struct ChoiceCase {
    const char *name;
    Probes found;
    Side side;
    std::string line;
};

std::vector<ChoiceCase> Cases() {
    std::vector<ChoiceCase> cases;
    // found is taken by value, so a row keeps the probes as they were when it was added. The code
    // below relies on this when it changes refused, handed and found between calls.
    auto add = [&cases](const char *name, Probes found, Side side, std::string line) {
        cases.push_back({name, found, side, std::move(line)});
    };
    Probes none;
    add("nothing set", none, Side::None,
        "wintitles: neither WAYLAND_DISPLAY nor DISPLAY is set");
    Probes x11;
    x11.display = true;
    add("only DISPLAY", x11, Side::X11, "");

    // With a list in hand DISPLAY makes no difference: the side is Wayland and nothing is said.
    for (bool display : {true, false}) {
        Probes listed = Connected(PlasmaAnswer::NoList, GnomeAnswer::NotGnome, display);
        // This flag alone turns the result. The same two answers without it, in the "no list" row
        // below, give X11 and the Kiosk line.
        listed.listed = true;
        add("a list, with or without DISPLAY", listed, Side::Wayland, "");
        Probes gnome = Connected(PlasmaAnswer::NoList, GnomeAnswer::Ready, display);
        gnome.listed = true;
        add("GNOME Shell's list", gnome, Side::Wayland, "");
    }

    // Each reason, after X11's windows are listed, and where DISPLAY is not
    // there either.
    const struct {
        const char *name;
        Probes found;
        // Only the middle of the line: the loop below puts the program's name before it and the
        // ending after it.
        std::string reason;
    } reasons[] = {
        {"no list", Connected(PlasmaAnswer::NoList, GnomeAnswer::NotGnome), Kiosk},
        {"KWin ungranted", Connected(PlasmaAnswer::Ungranted, GnomeAnswer::NotGnome),
         "KWin shows its window list only to an installed wintitles (see README)"},
        {"KWin ungranted, whatever GNOME said",
         Connected(PlasmaAnswer::Ungranted, GnomeAnswer::Failed),
         "KWin shows its window list only to an installed wintitles (see README)"},
        {"no libsystemd", Connected(PlasmaAnswer::NoList, GnomeAnswer::NoLibrary),
         "cannot load libsystemd.so.0, which asks GNOME Shell for the window list"},
        {"no session bus", Connected(PlasmaAnswer::NoList, GnomeAnswer::NoBus),
         "cannot open the session bus, which GNOME Shell's window list comes over "
         "(set DBUS_SESSION_BUS_ADDRESS)"},
        // mutter's family with neither shell on the bus: GNOME's fault
        // only where the session is GNOME's.
        {"no shell, a GNOME session",
         Connected(PlasmaAnswer::NoList, GnomeAnswer::NoShell, true, "ubuntu:GNOME"),
         "GNOME Shell does not answer on the session bus"},
        {"no shell, a bare muffin or mutter", Connected(PlasmaAnswer::NoList, GnomeAnswer::NoShell),
         Kiosk},
        {"no shell, a Cinnamon session",
         Connected(PlasmaAnswer::NoList, GnomeAnswer::NoShell, true, "X-Cinnamon"), Kiosk},
        {"Cinnamon, its extension off", Connected(PlasmaAnswer::NoList, GnomeAnswer::CinnamonOff),
         "turn on the Cinnamon extension wintitles@wintitles.github.io "
         "(cinnamon-settings extensions)"},
        {"not loaded", Connected(PlasmaAnswer::NoList, GnomeAnswer::NotLoaded),
         std::string(Extension) + " is not loaded: log out and in once after installing it"},
        {"disabled", Connected(PlasmaAnswer::NoList, GnomeAnswer::Disabled),
         std::string("enable ") + Extension +
             " (gnome-extensions enable wintitles@wintitles.github.io)"},
        {"failed", Connected(PlasmaAnswer::NoList, GnomeAnswer::Failed),
         std::string(Extension) + " has failed: see the Extensions app"},
        {"silent", Connected(PlasmaAnswer::NoList, GnomeAnswer::Silent),
         std::string(Extension) + " is on but does not answer: log out and in once"},
        {"out of date, no version", Connected(PlasmaAnswer::NoList, GnomeAnswer::OutOfDate),
         std::string(Extension) + " is made for other releases than GNOME Shell here: install "
                                  "the wintitles package made for this release"},
        {"refused, no path", Connected(PlasmaAnswer::NoList, GnomeAnswer::Refused),
         "GNOME Shell shows its window list only to the installed wintitles"},
    };
    // Each reason makes two rows. With DISPLAY the side is X11 and the line ends in ": only X11
    // windows are listed"; without it there is no side, and the line ends in ", and DISPLAY is not
    // set".
    for (const auto &each : reasons) {
        add(each.name, each.found, Side::X11,
            "wintitles: " + each.reason + ": only X11 windows are listed");
        // A copy, as the table is const; only display differs from the row above.
        Probes alone = each.found;
        alone.display = false;
        add(each.name, alone, Side::None,
            "wintitles: " + each.reason + ", and DISPLAY is not set");
    }

    // The parts a peer sent, filled in as they are: no {name} in them is
    // read as one of ours.
    Probes old = Connected(PlasmaAnswer::NoList, GnomeAnswer::OutOfDate);
    // If inserted text were searched again for names, {path} here would turn into the program path
    // set on the next line. The expected line keeps "51.{path}" as it came.
    old.shellVersion = "51.{path}";
    old.expectedProgram = "/usr/bin/wintitles";
    add("out of date", old, Side::X11,
        std::string("wintitles: ") + Extension +
            " is made for other releases than GNOME Shell 51.{path}: install the wintitles "
            "package made for this release: only X11 windows are listed");
    Probes refused = Connected(PlasmaAnswer::NoList, GnomeAnswer::Refused);
    // The same check the other way round: the path holds a {version} that must come out untouched.
    refused.expectedProgram = "/usr/bin/{version}";
    add("refused", refused, Side::X11,
        "wintitles: GNOME Shell shows its window list only to the installed wintitles, "
        "/usr/bin/{version}: only X11 windows are listed");
    refused.display = false;
    add("refused", refused, Side::None,
        "wintitles: GNOME Shell shows its window list only to the installed wintitles, "
        "/usr/bin/{version}, and DISPLAY is not set");
    // Cinnamon's refusal names Cinnamon.
    refused.shell = "Cinnamon";
    add("refused by Cinnamon", refused, Side::None,
        "wintitles: Cinnamon shows its window list only to the installed wintitles, "
        "/usr/bin/{version}, and DISPLAY is not set");
    // With an empty path the comma goes with it, and the reason ends at "the installed wintitles".
    // display is set again because it was cleared for the rows above.
    refused.expectedProgram = "";
    refused.display = true;
    add("refused by Cinnamon, no path", refused, Side::X11,
        "wintitles: Cinnamon shows its window list only to the installed wintitles: only X11 "
        "windows are listed");

    // No connection: why, by the answer, the compositor named or handed.
    const struct {
        WaylandAnswer answer;
        const char *reason;
    } unconnected[] = {
        {WaylandAnswer::Unreachable, "cannot connect to the Wayland compositor"},
        {WaylandAnswer::NoLibrary,
         "cannot load libwayland-client.so.0, which speaks to the Wayland compositor"},
        {WaylandAnswer::NoRuntimeDir, "XDG_RUNTIME_DIR is not set, which WAYLAND_DISPLAY needs"},
    };
    // The compositor's name is shown in one case only, Unreachable without DISPLAY, as "wayland-9"
    // in quotes. The warning leaves it out, and the other two answers read the same either way.
    for (const auto &each : unconnected) {
        Probes found;
        found.waylandDisplay = "wayland-9";
        found.wayland = each.answer;
        found.display = true;
        add(each.reason, found, Side::X11,
            std::string("wintitles: ") + each.reason + ": only X11 windows are listed");
        found.display = false;
        add(each.reason, found, Side::None,
            each.answer == WaylandAnswer::Unreachable
                ? "wintitles: cannot connect to the Wayland compositor \"wayland-9\", and "
                  "DISPLAY is not set"
                : std::string("wintitles: ") + each.reason + ", and DISPLAY is not set");
    }
    Probes handed;
    handed.handed = true;
    handed.wayland = WaylandAnswer::Unreachable;
    add("handed, unusable", handed, Side::None,
        "wintitles: cannot connect to the Wayland compositor of WAYLAND_SOCKET, and DISPLAY is "
        "not set");
    // A name beside the handed socket changes nothing: the line still speaks of WAYLAND_SOCKET.
    handed.waylandDisplay = "wayland-9";
    add("handed, unusable, a name too", handed, Side::None,
        "wintitles: cannot connect to the Wayland compositor of WAYLAND_SOCKET, and DISPLAY is "
        "not set");
    // An empty WAYLAND_SOCKET hands nothing over, so the name was tried;
    // the line names the socket all the same, as it always has.
    Probes empty;
    empty.emptySocket = true;
    empty.waylandDisplay = "wayland-9";
    empty.wayland = WaylandAnswer::Unreachable;
    add("empty socket, unreachable name", empty, Side::None,
        "wintitles: cannot connect to the Wayland compositor of WAYLAND_SOCKET, and DISPLAY is "
        "not set");
    // The warning names neither the socket nor wayland-9, unlike the two rows without DISPLAY.
    handed.display = true;
    add("handed, unusable, with DISPLAY", handed, Side::X11,
        "wintitles: cannot connect to the Wayland compositor: only X11 windows are listed");
    return cases;
}

TEST(DesktopChoice, GivesTheSideAndTheLine) {
    // EXPECT, not ASSERT, is used inside, so one failing row does not hide those after it.
    for (const ChoiceCase &each : Cases()) {
        SCOPED_TRACE(each.name);
        // Needed to tell apart the two rows that share a reason's name.
        SCOPED_TRACE(each.found.display ? "DISPLAY set" : "DISPLAY not set");
        Choice choice = ChooseDesktop(each.found);
        EXPECT_EQ(choice.side, each.side);
        EXPECT_EQ(LineOf(choice), each.line);
    }
}

TEST(DesktopChoice, CallsGnomeEarlyWhereTheSessionNamesIt) {
    // early needs two things. A compositor must be named or handed over; an empty socket does not
    // count as handed. And one entry of the colon-separated desktops must be exactly GNOME, in
    // capitals: "GNOME:GNOME-Classic" passes by its first entry, while "GNOME-Classic" alone and
    // "gnome" do not.
    const struct {
        const char *display;
        bool handed;
        bool emptySocket;
        const char *desktops;
        bool early;
    } cases[] = {
        {"wayland-0", false, false, "GNOME", true},
        {"wayland-0", false, false, "ubuntu:GNOME", true},
        {"wayland-0", false, false, "GNOME:GNOME-Classic", true},
        {nullptr, true, false, "GNOME", true},
        {"wayland-0", false, false, "GNOME-Classic", false},
        {"wayland-0", false, false, "KDE", false},
        {"wayland-0", false, false, "gnome", false},
        {"wayland-0", false, false, ":", false},
        {"wayland-0", false, false, nullptr, false},
        // No compositor named: no call, a GNOME session or not.
        {nullptr, false, false, "GNOME", false},
        {nullptr, false, true, "GNOME", false},
    };
    for (const auto &each : cases) {
        // The row without a desktop list gets a label of its own, so that its failure can be
        // recognised.
        SCOPED_TRACE(each.desktops != nullptr ? each.desktops : "(unset)");
        Probes found;
        found.waylandDisplay = each.display;
        found.handed = each.handed;
        found.emptySocket = each.emptySocket;
        found.currentDesktop = each.desktops;
        EXPECT_EQ(CallsGnomeEarly(found), each.early);
    }
}

} // namespace
