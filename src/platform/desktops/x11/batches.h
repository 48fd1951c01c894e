// The listing's state, and the batches of top-level windows: taking one
// leaves its windows to list, titled, in the listing's titles.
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

// Where the manager names an active window, the order listed: it, those
// shown, those kept unshown (minimized, on another workspace), those never
// shown (toolkits' leaders, the manager's own). Shown is 0, so that the
// titles start as zeros, in .bss rather than 278 KB of the file.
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

struct TitleRequest {
    xcb_get_property_cookie_t name, legacy;
};

// Top-level windows, topmost first, with their requests on the way. One in
// _NET_CLIENT_LIST is asked only its title; where there is that list, any
// other is likely a frame, whose title is asked if it lists itself.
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

// Everything one listing knows: x11_desktop.cpp's, handed down.
struct Listing {
    Clients clients;
    xcb_window_t active = XCB_NONE;  // XCB_NONE keeps the stacking order
    std::vector<Title> titles;       // the current batch's, in listing order
    size_t nextTitle = 0;            // where GetWindowTextA most likely asks
    size_t listed = 0;               // so far, at most MaxKeptObjects
    bool cut = false;                // windows were left out to keep to that
    Pending batches[2];  // too large for the stack; all zeros, so in .bss
    Title ownTitles[WindowsPerPart];
};

// Sends the first requests of a batch whose count, first and tops are set.
void SendSurvey(const Display &display, const Clients &clients, Pending &batch);

// Drops the replies of a batch that will not be taken.
void DiscardSurvey(const Display &display, const Pending &batch);

// Takes a sent batch, searches below its frames, and fills listing.titles.
void TakeSurvey(const Display &display, Listing &listing, const Pending &batch);

// A title longer than the batch holds, or of a window outside it.
int FetchTitleText(const Display &display, xcb_window_t window, char *text, int count);

} // namespace x11
