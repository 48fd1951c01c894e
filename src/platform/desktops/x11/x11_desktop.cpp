// The user32 calls over X11, through XCB: the children of the root window,
// topmost first, each frame standing for the clients inside it. How and
// why, in docs/linux.md's X11 section.
#include <stdint.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/desktops/x11/batches.h"
#include "platform/desktops/sides.h"
#include "platform/desktops/x11/pipeline.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/titles/title_text.h"

namespace x11 {
namespace {

// The one listing's state, from EnumWindows to the last title asked for.
// Initialised by the compiler, all zeros: set up at start, its 300 KB of
// batches and titles would all be touched on every run.
constinit Listing CurrentListing;

// Puts the titles in the order of their groups, each in the stacking
// order, and keeps only the first of a window that a churning tree gave
// twice.
void ListInGroups(std::vector<Title> &titles) {
    // Each group's titles in turn, in the order they have: a stable sort by
    // group, without the merge sort's code in the file that KWin reads.
    std::vector<Title> grouped;
    grouped.reserve(titles.size());
    for (Group group : {Group::Active, Group::Shown, Group::Unshown, Group::NeverShown})
        for (const Title &title : titles)
            if (title.group == group)
                grouped.push_back(title);  // cppcheck-suppress useStlAlgorithm ; by group, in turn
    titles.swap(grouped);
    std::vector<std::pair<xcb_window_t, size_t>> seen(titles.size());
    for (size_t i = 0; i < titles.size(); i++)
        seen[i] = {titles[i].window, i};
    std::sort(seen.begin(), seen.end());
    std::vector<bool> again(titles.size());
    for (size_t i = 1; i < seen.size(); i++)
        if (seen[i].first == seen[i - 1].first)
            again[seen[i].second] = true;
    size_t kept = 0;
    for (size_t i = 0; i < titles.size(); i++)
        if (!again[i])
            titles[kept++] = titles[i];
    titles.resize(kept);
}

BOOL X11EnumWindows(WNDENUMPROC callback, LPARAM value) {
    Listing &listing = CurrentListing;
    if (Connection == nullptr)
        Connect();
    xcb_query_tree_cookie_t rootTree = xcb_query_tree(Connection, Root);
    xcb_get_property_cookie_t clientList = RequestClientList();
    xcb_get_property_cookie_t rootCheck = xcb_get_property(
        Connection, 0, Root, NetSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1);
    xcb_query_tree_reply_t *tree = TreeReply(rootTree);
    TakeClientList(listing.clients, clientList);
    ManagerRequests manager = RequestManager(listing.clients, rootCheck);
    listing.active = TakeActiveWindow(manager);
    if (tree == nullptr) {
        CheckConnection();
        Fatal(Fault::RootUnlisted);
    }
    const xcb_window_t *children = xcb_query_tree_children(tree);
    size_t count = ChildCount(tree);
    listing.clients.heldCount.clear();
    if (TakeManager(manager))
        FindHeldClients(listing.clients, children, count);
    // The tree lists children bottom first; Windows enumerates topmost first.
    auto send = [&](Pending &batch, size_t done) {
        batch.count = std::min(count - done, Batch);
        batch.first = done;
        for (size_t i = 0; i < batch.count; i++)
            batch.tops[i] = children[count - 1 - done - i];
        SendSurvey(listing.clients, batch);
    };
    // Where the manager names an active window, every batch is taken before
    // the first line, since a shown window may be in the last.
    bool grouped = listing.active != XCB_NONE;
    std::vector<Title> all;
    BOOL more = TRUE;
    // Hands the titles taken to the callback, until it asks to stop.
    auto report = [&] {
        for (size_t i = 0; i < listing.titles.size() && more; i++)
            more = callback(
                reinterpret_cast<HWND>(static_cast<uintptr_t>(listing.titles[i].window)), value);
    };
    auto take = [&](const Pending &batch) {
        TakeSurvey(listing, batch);
        if (grouped)
            all.insert(all.end(), listing.titles.begin(), listing.titles.end());
        else
            report();
        return more != FALSE;
    };
    Pipeline(listing.batches, count, send, take, DiscardSurvey);
    free(tree);
    if (grouped) {
        listing.titles.swap(all);
        ListInGroups(listing.titles);
        listing.nextTitle = 0;
        report();
    }
    listing.titles.clear();
    return TRUE;
}

int X11GetWindowTextA(HWND window, char *text, int count) {
    xcb_window_t id = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(window));
    if (count <= 0)
        return 0;
    // Titles are asked for in the order they were listed: look ahead first.
    Listing &listing = CurrentListing;
    const std::vector<Title> &titles = listing.titles;
    const Title *title = nullptr;
    for (size_t i = listing.nextTitle; i < titles.size() && title == nullptr; i++)
        if (titles[i].window == id) {
            title = &titles[i];
            listing.nextTitle = i + 1;
        }
    for (size_t i = 0; i < listing.nextTitle && title == nullptr; i++)
        if (titles[i].window == id)
            title = &titles[i];
    int length;
    if (title != nullptr && (title->whole || static_cast<size_t>(count) <= title->length)) {
        length = CopyTitle(text, count, title->text, title->length);
    } else {
        if (Connection == nullptr)
            Connect();
        length = FetchTitleText(id, text, count);
    }
    FinishTitleForOutput(text, length);
    return length;
}

} // namespace
} // namespace x11

const Desktop X11Desktop = {x11::X11EnumWindows, x11::X11GetWindowTextA};
