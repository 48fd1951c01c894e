/*
 * Decides how far the window manager's own list of clients can stand in for a search of every
 * frame, and maps those clients to the top-level windows that hold them. Requests and takes are
 * split, so that a caller can have other requests on the way between them. The client list comes
 * first: RequestManager reads whether it is empty, and hands its cookies to TakeManager and
 * TakeActiveWindow. FindHeldClients then starts from the same list and records its results beside
 * it in Clients. A reply that is missing or of the wrong form counts as no answer, not as an
 * error.
 */
#include "platform/desktops/x11/managers.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/desktops/x11/pipeline.h"
#include "platform/desktops/x11/x11_connection.h"

namespace x11 {

namespace {

// Those that list every client in their frames, each proved by a test. Not
// pekwm: it lists a frame's active tab only. fluxbox's, i3's and icewm's
// bars are not listed but stand in top-level windows of their own.
struct KnownManager {
    const char *name;
    bool prefix;  // the name goes on: icewm's carries its version
};
constexpr KnownManager ListsEveryClient[] = {
    {"Openbox", false},      {"Xfwm4", false},    {"Mutter", false},
    {"Mutter (Muffin)", false}, {"Metacity", false}, {"Metacity (Marco)", false},
    {"KWin", false},         {"IceWM ", true},    {"Fluxbox", false},
    {"FVWM", false},         {"i3", false},       {"awesome", false},
    {"herbstluftwm", false}, {"JWM", false},
};

// The name comes straight from a property and need not end in a zero byte, so the lengths are
// compared before memcmp reads it. "IceWM " is 6 bytes, so a 9-byte "IceWM 3.4" matches by its
// first 6; "Mutter (Muffin)" does not match "Mutter" and needs its own entry.
bool KnownToListEveryClient(const char *name, size_t length) {
    return std::any_of(std::begin(ListsEveryClient), std::end(ListsEveryClient),
                       [&](const KnownManager &known) {
                           size_t size = strlen(known.name);
                           return (length == size || (known.prefix && length > size)) &&
                                  memcmp(name, known.name, size) == 0;
                       });
}

xcb_window_t WindowOf(const xcb_get_property_reply_t *reply) {
    // The type, format and length are checked before the value is read as a window, as any client
    // can write a property in another form.
    if (reply == nullptr || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        PropertyLength(reply) < 4)
        return XCB_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
}

// Window Maker's check window has no name, but names its notice board: two
// round trips, only where a manager gives no name.
bool IsWindowMaker(const Display &display, xcb_window_t check) {
    constexpr char Board[] = "_WINDOWMAKER_NOTICEBOARD";
    // The 1 asks only for an atom that exists already: where nobody has made it, the reply holds
    // XCB_NONE and the second round trip is saved.
    auto *atom = static_cast<xcb_intern_atom_reply_t *>(
        Await(display, xcb_intern_atom(display.xcb, 1, sizeof Board - 1, Board).sequence));
    bool board = false;
    if (atom != nullptr && atom->atom != XCB_NONE) {
        xcb_get_property_reply_t *reply = PropertyReply(
            display, xcb_get_property(display.xcb, 0, check, atom->atom, XCB_ATOM_WINDOW, 0, 1));
        board = WindowOf(reply) == check;
        free(reply);
    }
    free(atom);
    return board;
}

} // namespace

bool InClientList(const Clients &clients, xcb_window_t window) {
    return std::binary_search(clients.listed.begin(), clients.listed.end(), window);
}

xcb_get_property_cookie_t RequestClientList(const Display &display) {
    return xcb_get_property(display.xcb, 0, display.root, display.netClientList, XCB_ATOM_WINDOW, 0,
                            MostClients + 1);
}

void TakeClientList(const Display &display, Clients &clients, xcb_get_property_cookie_t cookie) {
    // Cleared first, so that each failure below leaves an empty list, which RequestManager takes
    // as no list at all.
    clients.listed.clear();
    xcb_get_property_reply_t *reply = PropertyReply(display, cookie);
    if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        size_t count = PropertyLength(reply) / 4;
        // The request allows 65537 entries: a list of exactly that many fails the count, and a
        // longer one leaves bytes_after above zero too.
        if (count <= MostClients && reply->bytes_after == 0) {
            clients.listed.assign(windows, windows + count);
            // InClientList searches by halves and needs this order; the manager's own order is
            // lost.
            std::sort(clients.listed.begin(), clients.listed.end());
        }
    }
    free(reply);
}

ManagerRequests RequestManager(const Display &display, const Clients &clients,
                               xcb_get_property_cookie_t rootCheck) {
    ManagerRequests requests;
    xcb_get_property_reply_t *reply = PropertyReply(display, rootCheck);
    // Without a client list nothing is climbed: no need to know the manager.
    requests.window = clients.listed.empty() ? XCB_NONE : WindowOf(reply);
    free(reply);
    // The cookies have no initial value: asked guards active, and a window other than XCB_NONE
    // guards check and name.
    requests.asked = !clients.listed.empty();
    if (requests.asked)
        requests.active = xcb_get_property(display.xcb, 0, display.root, display.netActiveWindow,
                                           XCB_ATOM_WINDOW, 0, 1);
    if (requests.window != XCB_NONE) {
        requests.check = xcb_get_property(display.xcb, 0, requests.window,
                                          display.netSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1);
        requests.name = xcb_get_property(display.xcb, 0, requests.window, display.netWmName,
                                         display.textAtoms.utf8String, 0, TitleLongs);
    }
    return requests;
}

bool TakeManager(const Display &display, ManagerRequests requests) {
    if (requests.window == XCB_NONE)
        return false;
    // Both replies are taken before either is judged, so that neither is left waiting on the
    // connection.
    xcb_get_property_reply_t *check = PropertyReply(display, requests.check);
    xcb_get_property_reply_t *name = PropertyReply(display, requests.name);
    // A window without the property still gets a reply, with type XCB_NONE. Only that leads to the
    // Window Maker test: a failed request gives null and leaves the manager unknown.
    bool named = name != nullptr && name->type != XCB_NONE;
    bool known = WindowOf(check) == requests.window && named &&
                 name->type == display.textAtoms.utf8String && name->format == 8 &&
                 KnownToListEveryClient(static_cast<const char *>(xcb_get_property_value(name)),
                                        PropertyLength(name));
    if (WindowOf(check) == requests.window && name != nullptr && !named)
        known = IsWindowMaker(display, requests.window);
    free(check);
    free(name);
    return known;
}

// Climbs a level at a time by QueryTree's parent, a round trip a part. A
// client gone, or whose top-level window came later, is left out.
void FindHeldClients(const Display &display, Clients &clients, const xcb_window_t *children,
                     size_t count) {
    clients.heldCount.assign(count, 0);
    clients.heldClient.assign(count, XCB_NONE);
    using Top = std::pair<xcb_window_t, uint32_t>;
    std::vector<Top> tops(count);  // by window, with their places topmost first
    // The children come bottom first, so of three the last gets place 0 and the first place 2. The
    // place survives the sort by window and indexes heldCount and heldClient.
    for (size_t i = 0; i < count; i++)
        tops[i] = {children[count - 1 - i], static_cast<uint32_t>(i)};
    std::sort(tops.begin(), tops.end());
    auto topAt = [&tops](xcb_window_t window) -> const Top * {
        // Place 0 is the lowest a pair can have, so the search lands on the window's entry
        // whatever its place.
        auto found = std::lower_bound(tops.begin(), tops.end(), Top(window, 0));
        return found != tops.end() && found->first == window ? &*found : nullptr;
    };
    struct Climb {
        xcb_window_t client, at;
    };
    std::vector<Climb> level, next;
    // A client that is itself a top-level window has no frame to find and counts as held by none.
    for (xcb_window_t client : clients.listed)
        if (topAt(client) == nullptr)
            level.push_back({client, client});
    // The bound ends the climb however deep a client is nested; one still below its top-level
    // window by then is left out.
    for (int depth = 0; depth < MaxFrameDepth && !level.empty(); depth++) {
        next.clear();
        for (size_t start = 0; start < level.size(); start += WindowsPerPart) {
            size_t end = std::min(level.size(), start + WindowsPerPart);
            xcb_query_tree_cookie_t trees[WindowsPerPart];
            // The whole part is sent before its first reply is awaited: 3000 windows go as 1024,
            // 1024 and 952.
            for (size_t i = start; i < end; i++)
                trees[i - start] = xcb_query_tree(display.xcb, level[i].at);
            for (size_t i = start; i < end; i++) {
                xcb_query_tree_reply_t *tree = TreeReply(display, trees[i - start]);
                if (tree == nullptr)
                    continue;
                xcb_window_t parent = tree->parent;
                free(tree);
                // With client 30 in window 20 in top-level window 10, the first round moves the
                // climb to 20 and the second finds 10. A later client of the same top-level window
                // overwrites heldClient, so it names the sole client only where heldCount is 1.
                if (const Top *top = topAt(parent)) {
                    clients.heldCount[top->second]++;
                    clients.heldClient[top->second] = level[i].client;
                } else if (parent != display.root) {
                    next.push_back({level[i].client, parent});
                }
            }
        }
        level.swap(next);
    }
}

xcb_window_t TakeActiveWindow(const Display &display, const ManagerRequests &requests) {
    if (!requests.asked)
        return XCB_NONE;
    xcb_get_property_reply_t *reply = PropertyReply(display, requests.active);
    xcb_window_t window = WindowOf(reply);
    free(reply);
    return window;
}

} // namespace x11
