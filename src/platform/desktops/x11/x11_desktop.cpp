// The user32 calls over X11: the root's children, topmost first, each frame
// standing for the clients inside it (docs/linux.md, X11).
#include <stdint.h>
#include <stdlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

#include "platform/desktops/x11/x11_desktop.h"
#include "platform/desktops/messages/desktop_messages.h"
#include "platform/desktops/titles/title_cut.h"
#include "platform/desktops/titles/window_text.h"
#include "platform/desktops/x11/batches.h"
#include "platform/desktops/x11/pipeline.h"
#include "platform/os/posix/posix.h"

namespace x11 {
namespace {

// All zeros from the compiler: set up at start, its 300 KB would be touched.
constinit Listing CurrentListing;
constinit Display CurrentDisplay;
constinit std::vector<Title> Held;  // grouped: the titles of the batches so far
WNDENUMPROC Callback;
LPARAM Value;
BOOL More;

// Hands the titles at order (all where NULL) over until the callback stops.
void Report(const uint32_t *order, size_t count) {
    Listing &listing = CurrentListing;
    for (size_t k = 0; k < count && More; k++) {
        size_t i = order != nullptr ? order[k] : k;
        // GetWindowTextA looks here first.
        listing.nextTitle = i;
        More = Callback(reinterpret_cast<HWND>(static_cast<uintptr_t>(listing.titles[i].window)),
                        Value);
    }
}

// The held titles group by group, each in stacking order, a window that a
// churning tree gave twice only once; also when the deadline passed.
void ReportHeld() {
    CurrentDisplay.beforeLate = nullptr;
    Listing &listing = CurrentListing;
    std::vector<Title> &titles = listing.titles;
    titles.swap(Held);
    Held.clear();
    std::vector<uint32_t> order;  // the titles stay put: 4 bytes a title
    for (Group group : {Group::Active, Group::Shown, Group::Unshown, Group::NeverShown})
        for (size_t i = 0; i < titles.size(); i++)
            if (titles[i].group == group)
                order.push_back(static_cast<uint32_t>(i));  // cppcheck-suppress useStlAlgorithm
    std::vector<bool> again(order.size());
    {
        // Each window with its place in the order: the first place is kept.
        std::vector<uint64_t> seen(order.size());
        for (size_t k = 0; k < order.size(); k++)
            seen[k] = uint64_t{titles[order[k]].window} << 32 | k;
        std::sort(seen.begin(), seen.end());
        for (size_t k = 1; k < seen.size(); k++)
            if (seen[k] >> 32 == seen[k - 1] >> 32)
                again[static_cast<uint32_t>(seen[k])] = true;
    }
    size_t kept = 0;
    for (size_t k = 0; k < order.size(); k++)
        if (!again[k])
            order[kept++] = order[k];
    Report(order.data(), kept);
}

BOOL X11EnumWindows(WNDENUMPROC callback, LPARAM value) {
    Listing &listing = CurrentListing;
    Display &display = CurrentDisplay;
    Callback = callback;
    Value = value;
    More = TRUE;
    if (display.xcb == nullptr)
        Connect(display);
    xcb_query_tree_cookie_t rootTree = xcb_query_tree(display.xcb, display.root);
    xcb_get_property_cookie_t clientList = RequestClientList(display);
    xcb_get_property_cookie_t rootCheck = xcb_get_property(
        display.xcb, 0, display.root, display.netSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1);
    xcb_query_tree_reply_t *tree = TreeReply(display, rootTree);
    TakeClientList(display, listing.clients, clientList);
    ManagerRequests manager = RequestManager(display, listing.clients, rootCheck);
    listing.active = TakeActiveWindow(display, manager);
    if (tree == nullptr)
        Fatal(Fault::RootUnlisted);
    const xcb_window_t *children = xcb_query_tree_children(tree);
    size_t count = ChildCount(tree);
    listing.clients.heldCount.clear();
    if (TakeManager(display, manager))
        FindHeldClients(display, listing.clients, children, count);
    // The tree lists children bottom first; Windows enumerates topmost first.
    auto send = [&](Pending &batch, size_t done) {
        batch.count = std::min(count - done, WindowsPerPart);
        batch.first = done;
        for (size_t i = 0; i < batch.count; i++)
            batch.tops[i] = children[count - 1 - done - i];
        SendSurvey(display, listing.clients, batch);
    };
    // Grouped, every batch is taken first: a shown window may be in the last.
    bool grouped = listing.active != XCB_NONE;
    if (grouped)
        display.beforeLate = ReportHeld;
    auto take = [&](const Pending &batch) {
        TakeSurvey(display, listing, batch);
        if (!grouped)
            Report(nullptr, listing.titles.size());
        else if (Held.empty())
            Held.swap(listing.titles);
        else
            Held.insert(Held.end(), listing.titles.begin(), listing.titles.end());
        return More != FALSE && !listing.cut;
    };
    Pipeline(listing.batches, count, send, take,
             +[](const Pending &batch) { DiscardSurvey(CurrentDisplay, batch); });
    free(tree);
    if (grouped)
        ReportHeld();
    listing.titles.clear();
    if (listing.cut)
        Fatal(Fault::TooManyX11Windows);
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
        if (CurrentDisplay.xcb == nullptr)
            Connect(CurrentDisplay);
        length = FetchTitleText(CurrentDisplay, id, text, count);
    }
    FinishTitleForOutput(text, length);
    return length;
}

} // namespace
} // namespace x11

const Desktop X11Desktop = {x11::X11EnumWindows, x11::X11GetWindowTextA};
