// The listing's state, and the batches of top-level windows: each batch's
// requests are all sent before the first reply is awaited, and the next
// batch's go out before this one's replies are taken (Pipeline), so that
// the server answers them while this batch is decoded and written. Taking
// a batch leaves its windows to list, with their titles, in the listing's
// titles.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <xcb/xcb.h>

#include <vector>

#include "platform/desktops/desktop.h"
#include "platform/desktops/x11/managers.h"
#include "platform/desktops/x11/pipeline.h"
#include "platform/desktops/x11/x11_connection.h"

namespace x11 {

// Where a window is listed once the manager names an active window, in
// the order the groups come: the active window, the windows of the
// manager's that are shown, those it keeps but does not show (minimized,
// on another workspace, a hidden tab), and the windows the user never
// sees (without WM_STATE and not listed by the manager: the toolkits'
// leader windows, the manager's own).
// In the order listed. Shown, every title's first group, is 0, so that a
// batch of titles starts as zeros: in .bss, not 278 KB of the file.
enum class Group : int8_t { Active = -1, Shown, Unshown, NeverShown };

struct Title {
    xcb_window_t window = 0;
    bool managed = false;  // has WM_STATE, or the manager lists it
    Group group = Group::Shown;
    bool fetched = false;  // the title has been asked for and taken
    bool whole = false;    // text holds all of the title, not only its start
    size_t length = 0;     // of the decoded UTF-8 in text
    char text[KeptTitleBytes] = {};
};

// The two properties a title may come from, asked for together.
struct TitleRequest {
    xcb_get_property_cookie_t name, legacy;
};

// A batch of top-level windows, topmost first, whose first requests are
// on their way: for each, whether it has WM_STATE, its children and its own
// title. A window the manager names in _NET_CLIENT_LIST is a client and
// lists itself, so only its title is asked for. Where the manager keeps
// that list, any other top-level window is most likely a frame, whose own
// title is asked for later, and only if it lists itself.
struct Pending {
    size_t count = 0;
    size_t first = 0;  // the place of tops[0] among all top-level windows
    xcb_window_t tops[WindowsPerPart] = {};
    bool named[WindowsPerPart] = {};   // in _NET_CLIENT_LIST
    bool held[WindowsPerPart] = {};    // holds exactly one listed client, found upwards
    bool titled[WindowsPerPart] = {};  // its title was asked for with the batch
    xcb_get_property_cookie_t states[WindowsPerPart] = {};
    xcb_query_tree_cookie_t trees[WindowsPerPart] = {};
    TitleRequest titles[WindowsPerPart] = {};
};

// Everything one listing knows, from EnumWindows to the last title asked
// for: the one instance is x11_desktop.cpp's, and the functions below are
// handed what they read and fill.
struct Listing {
    Clients clients;
    // The window the manager says is active; XCB_NONE where it names none,
    // and the listing keeps the stacking order without asking what is
    // shown.
    xcb_window_t active = XCB_NONE;
    // The titles of the windows of the current batch, in the order listed,
    // and the place in it of the next title GetWindowTextA is likely to
    // ask.
    std::vector<Title> titles;
    size_t nextTitle = 0;
    // The windows taken to list so far, at most MostWindows, and whether
    // any were left out to keep to that.
    size_t listed = 0;
    bool cut = false;
    // The batch being taken and the one sent after it, and the titles of
    // a batch's top-level windows, used where one stands for itself: too
    // large for the stack, and all zeros, so in .bss.
    Pending batches[2];
    Title ownTitles[WindowsPerPart];
};

// Sends the first requests of a batch whose count, first and tops are set.
void SendSurvey(const Display &display, const Clients &clients, Pending &batch);

// Drops the replies of a batch that will not be taken.
void DiscardSurvey(const Display &display, const Pending &batch);

// Takes a sent batch's replies, then searches below its frames and takes
// the titles still wanted, and, where there is an active window, each
// window's group. Leaves the windows to list in listing.titles.
void TakeSurvey(const Display &display, Listing &listing, const Pending &batch);

// A title longer than the batch holds, or of a window outside the batch,
// is fetched on its own.
int FetchTitleText(const Display &display, xcb_window_t window, char *text, int count);

} // namespace x11
