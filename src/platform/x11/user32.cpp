// The user32 calls over X11, through XCB.
//
// EnumWindows visits the children of the root window, topmost first. A
// child that a window manager made as a frame stands for the clients inside
// it: every descendant that has WM_STATE or that the root's _NET_CLIENT_LIST
// names, in stacking order, top first, so that each tab of a tabbed frame is
// listed. Replies are collected in batches: a batch's requests are all sent
// before the first reply is awaited, so a listing costs a few round trips
// per batch rather than several per window, and the next batch's requests
// go out before this one's replies are taken, so that the server answers
// them while this batch is decoded and written. Where the window manager
// keeps _NET_CLIENT_LIST, a window it names is a client without asking for
// its WM_STATE or its children, and the title of a window that is likely a
// frame is asked for only once it is known to list itself. Where the
// manager is one known to list every client inside its frames
// (ListsEveryClient below), each listed client's top-level window is found
// upwards from the client, and only the top-level windows that hold no
// listed client, or several, are searched downwards: a listing then costs
// a few requests a client, however many windows a frame has. The titles kept
// grow with the clients found in a batch's frames, a few hundred bytes
// each: some 33 MB for 100,000 clients in one frame. A window that vanishes
// on the way gives an error reply, which is dropped: it is simply not
// listed.
//
// Titles come out as UTF-8 whatever their property's type, and at a
// terminal every byte that is not part of a printable character is shown
// as '?', so that no client can send the terminal control sequences.
#include <algorithm>
#include <iterator>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

#include "desktop.h"
#include "posix.h"
#include "replies.h"
#include "rtl.h"
#include "text.h"
#include "utf8.h"

namespace {

// Requests awaited at once, and top-level windows surveyed at once.
constexpr size_t Batch = 1024;
// Frames nest clients at most this deep below a top-level window.
constexpr int MaxFrameDepth = 8;
// The bytes of each title asked for with the batch: 256, more than a title
// line can take in any of the types a title may have.
constexpr uint32_t TitleLongs = 64;
// The decoded bytes kept of each title.
constexpr size_t TitleRoom = 256;
// A title asked for on its own is read up to 1 MiB: more than any title
// needs to give a line, even one padded out with escape sequences.
constexpr uint32_t LongTitleLongs = 1 << 18;
// As much of a property as the server has: 4 times this still fits 32 bits.
constexpr uint32_t WholeProperty = UINT32_MAX / 4;

xcb_connection_t *Connection;
xcb_window_t Root;
xcb_atom_t NetWmName, WmState, NetClientList, NetSupportingWmCheck;
TitleAtoms TextAtoms;

// The windows the window manager says are its clients, sorted.
std::vector<xcb_window_t> ClientList;

// For each top-level window, topmost first, how many listed clients were
// found inside it upwards, and the last of them; empty where the manager
// is not known to list every client.
std::vector<uint32_t> HeldCount;
std::vector<xcb_window_t> HeldClient;

struct Title {
    xcb_window_t window = 0;
    bool fetched = false;  // the title has been asked for and taken
    bool whole = false;    // text holds all of the title, not only its start
    size_t length = 0;     // of the decoded UTF-8 in text
    char text[TitleRoom] = {};
};

// The titles of the windows of the current batch, in the order listed.
std::vector<Title> Titles;
size_t NextTitle;
// The titles of a batch's top-level windows, used where one stands for
// itself.
Title OwnTitles[Batch];

void CheckConnection() {
    if (xcb_connection_has_error(Connection))
        Fatal("lost the connection to the X server");
}

xcb_atom_t Atom(xcb_intern_atom_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(Connection, cookie, &error);
    free(error);
    if (reply == nullptr) {
        CheckConnection();
        Fatal("the X server refused to name an atom");
    }
    xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

void Connect() {
    int screen = 0;
    Connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(Connection)) {
        const char *display = getenv("DISPLAY");
        if (display == nullptr || *display == 0)
            Fatal("DISPLAY is not set");
        Fatal("cannot open display ", display);
    }
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    for (int i = 0; i < screen && roots.rem > 0; i++)
        xcb_screen_next(&roots);
    if (roots.rem == 0)
        Fatal("the display has no such screen");
    Root = roots.data->root;
    const char *names[] = {"_NET_WM_NAME", "WM_STATE", "UTF8_STRING", "COMPOUND_TEXT",
                           "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK"};
    constexpr size_t Count = sizeof names / sizeof names[0];
    xcb_intern_atom_cookie_t cookies[Count];
    for (size_t i = 0; i < Count; i++)
        cookies[i] = xcb_intern_atom(Connection, 0, static_cast<uint16_t>(strlen(names[i])),
                                     names[i]);
    NetWmName = Atom(cookies[0]);
    WmState = Atom(cookies[1]);
    TextAtoms.utf8String = Atom(cookies[2]);
    TextAtoms.compoundText = Atom(cookies[3]);
    NetClientList = Atom(cookies[4]);
    NetSupportingWmCheck = Atom(cookies[5]);
}

// A reply that did not come: with an error, the window is gone, which is
// expected, and the error is dropped; without one, the connection is lost,
// and libxcb gives no reply after that, not even one it holds already.
void CheckReply(const void *reply, xcb_generic_error_t *error) {
    if (reply == nullptr && error == nullptr)
        Fatal("lost the connection to the X server");
    free(error);
}

// The answer to a property request; NULL when the window is gone.
xcb_get_property_reply_t *PropertyReply(xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(Connection, cookie, &error);
    CheckReply(reply, error);
    return reply;
}

xcb_query_tree_reply_t *TreeReply(xcb_query_tree_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_query_tree_reply_t *reply = xcb_query_tree_reply(Connection, cookie, &error);
    CheckReply(reply, error);
    return reply;
}

xcb_get_property_cookie_t RequestState(xcb_window_t window) {
    return xcb_get_property(Connection, 0, window, WmState, XCB_ATOM_ANY, 0, 0);
}

bool InClientList(xcb_window_t window) {
    return std::binary_search(ClientList.begin(), ClientList.end(), window);
}

// The root's _NET_CLIENT_LIST, where the window manager sets one.
void TakeClientList(xcb_get_property_cookie_t cookie) {
    ClientList.clear();
    xcb_get_property_reply_t *reply = PropertyReply(cookie);
    if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32) {
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        ClientList.assign(windows, windows + PropertyLength(reply) / 4);
        std::sort(ClientList.begin(), ClientList.end());
    }
    free(reply);
}

// The window managers that keep every client inside their frames in
// _NET_CLIENT_LIST, by the name on their _NET_SUPPORTING_WM_CHECK window: a
// frame of theirs that holds a listed client holds no other client. Each
// is proved by a test on that manager. Not pekwm: it lists only the active
// tab of a frame, and its other tabs have WM_STATE Normal. fluxbox lists
// the hidden tabs of its groups (without WM_STATE), and i3 the windows of
// workspaces not shown; their bars and icewm's task bar have WM_STATE but
// are not listed, and stand in top-level windows of their own, which are
// searched as before.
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

bool KnownToListEveryClient(const char *name, size_t length) {
    return std::any_of(std::begin(ListsEveryClient), std::end(ListsEveryClient),
                       [&](const KnownManager &known) {
                           size_t size = strlen(known.name);
                           return (length == size || (known.prefix && length > size)) &&
                                  memcmp(name, known.name, size) == 0;
                       });
}

// The window that _NET_SUPPORTING_WM_CHECK names, and the requests for its
// own _NET_SUPPORTING_WM_CHECK (it names itself, unless it is left from a
// manager gone) and for the manager's name on it.
struct ManagerRequests {
    xcb_window_t window = XCB_NONE;
    xcb_get_property_cookie_t check, name;
};

xcb_window_t WindowOf(const xcb_get_property_reply_t *reply) {
    if (reply == nullptr || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        PropertyLength(reply) < 4)
        return XCB_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
}

ManagerRequests RequestManager(xcb_get_property_cookie_t rootCheck) {
    ManagerRequests requests;
    xcb_get_property_reply_t *reply = PropertyReply(rootCheck);
    // Without a client list nothing is climbed: no need to know the manager.
    requests.window = ClientList.empty() ? XCB_NONE : WindowOf(reply);
    free(reply);
    if (requests.window != XCB_NONE) {
        requests.check = xcb_get_property(Connection, 0, requests.window, NetSupportingWmCheck,
                                          XCB_ATOM_WINDOW, 0, 1);
        requests.name = xcb_get_property(Connection, 0, requests.window, NetWmName,
                                         TextAtoms.utf8String, 0, TitleLongs);
    }
    return requests;
}

// Whether the running manager is one known to list every client.
bool TakeManager(ManagerRequests requests) {
    if (requests.window == XCB_NONE)
        return false;
    xcb_get_property_reply_t *check = PropertyReply(requests.check);
    xcb_get_property_reply_t *name = PropertyReply(requests.name);
    bool known = WindowOf(check) == requests.window && name != nullptr &&
                 name->type == TextAtoms.utf8String && name->format == 8 &&
                 KnownToListEveryClient(static_cast<const char *>(xcb_get_property_value(name)),
                                        PropertyLength(name));
    free(check);
    free(name);
    return known;
}

// Finds the top-level window of each listed client upwards: each QueryTree
// reply names the window's parent, and a level of the climb costs a round
// trip a batch. A client that is gone, or whose top-level window came after
// the root's children were read, is left out, as the search would leave it.
void FindHeldClients(const xcb_window_t *children, size_t count) {
    HeldCount.assign(count, 0);
    HeldClient.assign(count, XCB_NONE);
    // The top-level windows by window, with their places topmost first.
    using Top = std::pair<xcb_window_t, uint32_t>;
    std::vector<Top> tops(count);
    for (size_t i = 0; i < count; i++)
        tops[i] = {children[count - 1 - i], static_cast<uint32_t>(i)};
    std::sort(tops.begin(), tops.end());
    auto topAt = [&tops](xcb_window_t window) -> const Top * {
        auto found = std::lower_bound(tops.begin(), tops.end(), Top(window, 0));
        return found != tops.end() && found->first == window ? &*found : nullptr;
    };
    struct Climb {
        xcb_window_t client, at;
    };
    std::vector<Climb> level, next;
    for (xcb_window_t client : ClientList)
        if (topAt(client) == nullptr)
            level.push_back({client, client});
    for (int depth = 0; depth < MaxFrameDepth && !level.empty(); depth++) {
        next.clear();
        for (size_t start = 0; start < level.size(); start += Batch) {
            size_t end = std::min(level.size(), start + Batch);
            xcb_query_tree_cookie_t trees[Batch];
            for (size_t i = start; i < end; i++)
                trees[i - start] = xcb_query_tree(Connection, level[i].at);
            for (size_t i = start; i < end; i++) {
                xcb_query_tree_reply_t *tree = TreeReply(trees[i - start]);
                if (tree == nullptr)
                    continue;
                xcb_window_t parent = tree->parent;
                free(tree);
                if (const Top *top = topAt(parent)) {
                    HeldCount[top->second]++;
                    HeldClient[top->second] = level[i].client;
                } else if (parent != Root) {
                    next.push_back({level[i].client, parent});
                }
            }
        }
        level.swap(next);
    }
}

// A window below a top-level frame that may be one of its clients, with
// its place: the positions, top first, of it and its ancestors among their
// siblings, from the frame's child down.
struct Candidate {
    size_t top = 0;  // index of the top-level window in its batch
    xcb_window_t window = 0;
    int depth = 0;
    uint32_t place[MaxFrameDepth] = {};
};

// The children of a window below the frame of the given top-level window,
// topmost first; the tree lists them bottom first.
void AddChildren(const xcb_query_tree_reply_t *tree, const Candidate *parent, size_t top,
                 std::vector<Candidate> &out) {
    const xcb_window_t *children = xcb_query_tree_children(tree);
    size_t count = ChildCount(tree);
    for (size_t c = 0; c < count; c++) {
        Candidate child = {};
        if (parent != nullptr)
            child = *parent;
        child.top = top;
        child.window = children[count - 1 - c];
        child.place[child.depth] = static_cast<uint32_t>(c);
        out.push_back(child);
    }
}

// Searches below the frames, level by level, for every client. Each level
// asks, a batch at a time, whether its windows have WM_STATE, then for the
// children of those that are not clients. Asking for the children of
// every window with its state would save a round trip but cost the server
// more: most windows at the first level are the clients themselves.
// Clients end up in listing order: by frame, then top first.
// The WM_STATE requests of one part of a level. A window the manager names
// is a client whatever its WM_STATE, and is not asked.
struct StateRequests {
    size_t start = 0, end = 0;
    bool named[Batch] = {};
    xcb_get_property_cookie_t states[Batch];
};

void RequestStates(const std::vector<Candidate> &level, size_t start, StateRequests &out) {
    out.start = start;
    out.end = std::min(level.size(), start + Batch);
    for (size_t i = start; i < out.end; i++) {
        out.named[i - start] = InClientList(level[i].window);
        if (!out.named[i - start])
            out.states[i - start] = RequestState(level[i].window);
    }
}

void FindClients(std::vector<Candidate> &level, std::vector<Candidate> &clients) {
    clients.clear();
    std::vector<Candidate> next, inner;
    // Each part's states go out before the part before it is taken, so a
    // part costs one round trip: its children are asked for together with
    // the next part's states.
    StateRequests parts[2];
    for (int depth = 0; !level.empty(); depth++) {
        next.clear();
        RequestStates(level, 0, parts[0]);
        for (size_t start = 0, k = 0; start < level.size(); start += Batch, k++) {
            const StateRequests &part = parts[k % 2];
            if (part.end < level.size())
                RequestStates(level, part.end, parts[(k + 1) % 2]);
            inner.clear();
            for (size_t i = part.start; i < part.end; i++) {
                if (part.named[i - part.start]) {
                    clients.push_back(level[i]);
                    continue;
                }
                xcb_get_property_reply_t *state = PropertyReply(part.states[i - part.start]);
                if (state != nullptr && state->type != XCB_NONE)
                    clients.push_back(level[i]);
                else if (state != nullptr && depth + 1 < MaxFrameDepth)
                    inner.push_back(level[i]);
                free(state);
            }
            xcb_query_tree_cookie_t trees[Batch];
            for (size_t i = 0; i < inner.size(); i++)
                trees[i] = xcb_query_tree(Connection, inner[i].window);
            for (size_t i = 0; i < inner.size(); i++) {
                xcb_query_tree_reply_t *tree = TreeReply(trees[i]);
                if (tree != nullptr) {
                    Candidate parent = inner[i];
                    parent.depth++;
                    AddChildren(tree, &parent, parent.top, next);
                }
                free(tree);
            }
        }
        level.swap(next);
    }
    std::sort(clients.begin(), clients.end(), [](const Candidate &a, const Candidate &b) {
        if (a.top != b.top)
            return a.top < b.top;
        return std::lexicographical_compare(a.place, a.place + a.depth + 1, b.place,
                                            b.place + b.depth + 1);
    });
}

// The two properties a title may come from, asked for together.
struct TitleRequest {
    xcb_get_property_cookie_t name, legacy;
};

TitleRequest RequestTitle(xcb_window_t window, uint32_t longs = TitleLongs) {
    return {xcb_get_property(Connection, 0, window, NetWmName, XCB_ATOM_ANY, 0, longs),
            xcb_get_property(Connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, longs)};
}

// Decodes the chosen one of a title's two properties into text; frees both
// replies. Returns the decoded length and whether the title is all there.
size_t TakeTitle(TitleRequest request, char *text, size_t room, bool *whole) {
    xcb_get_property_reply_t *name = PropertyReply(request.name);
    xcb_get_property_reply_t *legacy = PropertyReply(request.legacy);
    const xcb_get_property_reply_t *chosen = ChooseTitle(name, legacy);
    size_t length = 0;
    *whole = true;
    if (chosen != nullptr) {
        bool partial = chosen->bytes_after != 0, full = false;
        length = DecodeText(TitleType(chosen, name, TextAtoms),
                            static_cast<const char *>(xcb_get_property_value(chosen)),
                            PropertyLength(chosen), partial, text, room, &full);
        *whole = !partial && !full;
    }
    free(name);
    free(legacy);
    return length;
}

void TakeTitle(Title &title, xcb_window_t window, TitleRequest request) {
    title.window = window;
    title.fetched = true;
    title.length = TakeTitle(request, title.text, sizeof title.text, &title.whole);
}

// A batch of top-level windows, topmost first, whose first requests are
// on their way: for each, whether it has WM_STATE, its children and its own
// title. A window the manager names in _NET_CLIENT_LIST is a client and
// lists itself, so only its title is asked for. Where the manager keeps
// that list, any other top-level window is most likely a frame, whose own
// title is asked for later, and only if it lists itself.
struct Pending {
    size_t count = 0;
    size_t first = 0;  // the place of tops[0] among all top-level windows
    xcb_window_t tops[Batch] = {};
    bool named[Batch] = {};   // in _NET_CLIENT_LIST
    bool held[Batch] = {};    // holds exactly one listed client, found upwards
    bool titled[Batch] = {};  // its title was asked for with the batch
    xcb_get_property_cookie_t states[Batch];
    xcb_query_tree_cookie_t trees[Batch];
    TitleRequest titles[Batch];
};

// The batch being taken and the one sent after it.
Pending Batches[2];

void SendSurvey(Pending &batch) {
    for (size_t i = 0; i < batch.count; i++) {
        xcb_window_t top = batch.tops[i];
        batch.named[i] = InClientList(top);
        batch.held[i] = !batch.named[i] && !HeldCount.empty() &&
                        HeldCount[batch.first + i] == 1;
        batch.titled[i] = batch.named[i] || ClientList.empty();
        if (!batch.named[i] && !batch.held[i]) {
            batch.states[i] = RequestState(top);
            batch.trees[i] = xcb_query_tree(Connection, top);
        }
        if (batch.titled[i])
            batch.titles[i] = RequestTitle(top);
    }
}

// Drops the replies of a batch that will not be taken.
void DiscardSurvey(const Pending &batch) {
    for (size_t i = 0; i < batch.count; i++) {
        if (!batch.named[i] && !batch.held[i]) {
            xcb_discard_reply(Connection, batch.states[i].sequence);
            xcb_discard_reply(Connection, batch.trees[i].sequence);
        }
        if (batch.titled[i]) {
            xcb_discard_reply(Connection, batch.titles[i].name.sequence);
            xcb_discard_reply(Connection, batch.titles[i].legacy.sequence);
        }
    }
}

// Takes a sent batch's replies, then searches below its frames and takes
// the titles still wanted. Leaves the windows to list in Titles.
void TakeSurvey(const Pending &batch) {
    size_t count = batch.count;
    bool exists[Batch];
    std::vector<Candidate> candidates, clients;
    for (size_t i = 0; i < count; i++) {
        xcb_window_t top = batch.tops[i];
        exists[i] = true;
        if (batch.held[i]) {
            // Its one client, which the manager names, is taken without a
            // request.
            candidates.emplace_back();
            candidates.back().top = i;
            candidates.back().window = HeldClient[batch.first + i];
        } else if (!batch.named[i]) {
            xcb_get_property_reply_t *state = PropertyReply(batch.states[i]);
            xcb_query_tree_reply_t *tree = TreeReply(batch.trees[i]);
            exists[i] = state != nullptr;
            if (state != nullptr && state->type == XCB_NONE && tree != nullptr)
                AddChildren(tree, nullptr, i, candidates);
            free(state);
            free(tree);
        }
        if (batch.titled[i]) {
            TakeTitle(OwnTitles[i], top, batch.titles[i]);
        } else {
            OwnTitles[i].window = top;
            OwnTitles[i].fetched = false;
        }
    }
    FindClients(candidates, clients);

    // A frame lists its clients; a window with none found lists itself.
    Titles.clear();
    Titles.reserve(count + clients.size());
    size_t next = 0;
    for (size_t i = 0; i < count; i++) {
        bool framed = false;
        for (; next < clients.size() && clients[next].top == i; next++) {
            framed = true;
            Titles.emplace_back();
            Titles.back().window = clients[next].window;
        }
        if (!framed && exists[i])
            Titles.push_back(OwnTitles[i]);
    }
    // The clients' own titles, batch by batch.
    for (size_t start = 0; start < Titles.size(); start += Batch) {
        size_t end = std::min(Titles.size(), start + Batch);
        TitleRequest requests[Batch];
        for (size_t i = start; i < end; i++)
            if (!Titles[i].fetched)
                requests[i - start] = RequestTitle(Titles[i].window);
        for (size_t i = start; i < end; i++)
            if (!Titles[i].fetched)
                TakeTitle(Titles[i], Titles[i].window, requests[i - start]);
    }
    NextTitle = 0;
}

// A title longer than the batch holds, or of a window outside the batch,
// is fetched on its own.
int FetchTitleText(xcb_window_t window, char *text, int count) {
    std::vector<char> decoded(static_cast<size_t>(count));
    bool whole;
    size_t length = TakeTitle(RequestTitle(window, LongTitleLongs), decoded.data(),
                              decoded.size(), &whole);
    return CopyTitle(text, count, decoded.data(), length);
}

BOOL X11EnumWindows(WNDENUMPROC callback, LPARAM value) {
    if (Connection == nullptr)
        Connect();
    xcb_query_tree_cookie_t rootTree = xcb_query_tree(Connection, Root);
    xcb_get_property_cookie_t clientList = xcb_get_property(
        Connection, 0, Root, NetClientList, XCB_ATOM_WINDOW, 0, WholeProperty);
    xcb_get_property_cookie_t rootCheck = xcb_get_property(
        Connection, 0, Root, NetSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1);
    xcb_query_tree_reply_t *tree = TreeReply(rootTree);
    TakeClientList(clientList);
    ManagerRequests manager = RequestManager(rootCheck);
    if (tree == nullptr) {
        CheckConnection();
        Fatal("cannot list the windows of the root window");
    }
    const xcb_window_t *children = xcb_query_tree_children(tree);
    size_t count = ChildCount(tree);
    HeldCount.clear();
    if (TakeManager(manager))
        FindHeldClients(children, count);
    // The tree lists children bottom first; Windows enumerates topmost first.
    auto send = [&](Pending &batch, size_t done) {
        batch.count = std::min(count - done, Batch);
        batch.first = done;
        for (size_t i = 0; i < batch.count; i++)
            batch.tops[i] = children[count - 1 - done - i];
        SendSurvey(batch);
    };
    BOOL more = TRUE;
    if (count > 0)
        send(Batches[0], 0);
    for (size_t done = 0; done < count; done += Batch) {
        const Pending &batch = Batches[done / Batch % 2];
        bool last = done + Batch >= count;
        if (!more) {
            DiscardSurvey(batch);
            break;
        }
        if (!last)
            send(Batches[(done / Batch + 1) % 2], done + Batch);
        TakeSurvey(batch);
        for (size_t i = 0; i < Titles.size() && more; i++)
            more = callback(reinterpret_cast<HWND>(static_cast<uintptr_t>(Titles[i].window)),
                            value);
    }
    free(tree);
    Titles.clear();
    return TRUE;
}

int X11GetWindowTextA(HWND window, char *text, int count) {
    xcb_window_t id = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(window));
    if (count <= 0)
        return 0;
    // Titles are asked for in the order they were listed: look ahead first.
    const Title *title = nullptr;
    for (size_t i = NextTitle; i < Titles.size() && title == nullptr; i++)
        if (Titles[i].window == id) {
            title = &Titles[i];
            NextTitle = i + 1;
        }
    for (size_t i = 0; i < NextTitle && title == nullptr; i++)
        if (Titles[i].window == id)
            title = &Titles[i];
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

const Desktop X11Desktop = {X11EnumWindows, X11GetWindowTextA};
