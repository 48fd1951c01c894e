// The user32 calls over X11, through XCB.
//
// EnumWindows visits the children of the root window, topmost first. A
// child that a window manager made as a frame (it has no WM_STATE) stands
// for the client inside it that has one. Replies are collected in batches:
// a batch's requests are all sent before the first reply is awaited, so a
// listing costs a few round trips per batch rather than several per window,
// and memory stays bounded by the batch size. A window that vanishes on the
// way gives an error reply, which is dropped: it is simply not listed.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "replies.h"
#include "rtl.h"
#include "title.h"

namespace {

// Requests awaited at once, and windows whose titles are held at once.
constexpr size_t Batch = 1024;
// Frames nest clients at most this deep below a top-level window.
constexpr int MaxFrameDepth = 8;
// 256 bytes of each title: more than a title line can take.
constexpr uint32_t TitleLongs = 64;

xcb_connection_t *Connection;
xcb_window_t Root;
xcb_atom_t NetWmName, WmState, Utf8String;

struct Title {
    xcb_window_t window;
    bool utf8;
    bool complete;
    size_t length;
    char bytes[TitleLongs * 4];
};

Title Titles[Batch];
size_t TitleCount;
size_t NextTitle;

[[noreturn]] void Fatal(const char *what, const char *detail = "") {
    char message[512];
    size_t length = 0;
    for (const char *part : {"wintitles: ", what, detail, "\n"})
        for (; *part != 0 && length < sizeof message; part++)
            message[length++] = *part;
    // Nothing more can be done if standard error is gone too.
    if (write(2, message, length) < 0) {
    }
    Halt(1);
}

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
    const char *names[] = {"_NET_WM_NAME", "WM_STATE", "UTF8_STRING"};
    xcb_intern_atom_cookie_t cookies[3];
    for (int i = 0; i < 3; i++)
        cookies[i] = xcb_intern_atom(Connection, 0, static_cast<uint16_t>(strlen(names[i])),
                                     names[i]);
    NetWmName = Atom(cookies[0]);
    WmState = Atom(cookies[1]);
    Utf8String = Atom(cookies[2]);
}

// The answer to a property request; NULL when the window is gone. An
// error for a vanished window is expected and dropped.
xcb_get_property_reply_t *PropertyReply(xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(Connection, cookie, &error);
    free(error);
    return reply;
}

xcb_query_tree_reply_t *TreeReply(xcb_query_tree_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_query_tree_reply_t *reply = xcb_query_tree_reply(Connection, cookie, &error);
    free(error);
    return reply;
}

enum class State { Gone, Absent, Present };

// Whether each window has WM_STATE, batch by batch.
void ProbeStates(const xcb_window_t *windows, size_t count, State *states) {
    for (size_t start = 0; start < count; start += Batch) {
        size_t end = count - start < Batch ? count : start + Batch;
        xcb_get_property_cookie_t cookies[Batch];
        for (size_t i = start; i < end; i++)
            cookies[i - start] =
                xcb_get_property(Connection, 0, windows[i], WmState, XCB_ATOM_ANY, 0, 0);
        for (size_t i = start; i < end; i++) {
            xcb_get_property_reply_t *reply = PropertyReply(cookies[i - start]);
            states[i] = reply == nullptr         ? State::Gone
                        : reply->type != XCB_NONE ? State::Present
                                                  : State::Absent;
            free(reply);
        }
        CheckConnection();
    }
}

struct Candidate {
    size_t top;  // index of the top-level window it may stand for
    xcb_window_t window;
};

// The children of each candidate, batch by batch; gone windows have none.
void Children(const std::vector<Candidate> &parents, std::vector<Candidate> &children) {
    children.clear();
    for (size_t start = 0; start < parents.size(); start += Batch) {
        size_t end = parents.size() - start < Batch ? parents.size() : start + Batch;
        xcb_query_tree_cookie_t cookies[Batch];
        for (size_t i = start; i < end; i++)
            cookies[i - start] = xcb_query_tree(Connection, parents[i].window);
        for (size_t i = start; i < end; i++) {
            xcb_query_tree_reply_t *reply = TreeReply(cookies[i - start]);
            if (reply == nullptr)
                continue;
            const xcb_window_t *windows = xcb_query_tree_children(reply);
            size_t length = ChildCount(reply);
            for (size_t c = 0; c < length; c++)
                children.push_back({parents[i].top, windows[c]});
            free(reply);
        }
        CheckConnection();
    }
}

// Searches below the top-level windows without WM_STATE, level by level,
// for the first descendant that has it: the client that the top-level
// window stands for. Starts from the children the survey found.
void FindClients(std::vector<Candidate> &level, xcb_window_t *clients) {
    bool found[Batch] = {};
    std::vector<Candidate> unresolved;
    std::vector<xcb_window_t> windows;
    std::vector<State> states;
    for (int depth = 0; depth < MaxFrameDepth && !level.empty(); depth++) {
        windows.resize(level.size());
        states.resize(level.size());
        for (size_t i = 0; i < level.size(); i++)
            windows[i] = level[i].window;
        ProbeStates(windows.data(), windows.size(), states.data());
        unresolved.clear();
        for (size_t i = 0; i < level.size(); i++) {
            size_t top = level[i].top;
            if (states[i] == State::Present && !found[top]) {
                found[top] = true;
                clients[top] = level[i].window;
            }
        }
        std::copy_if(level.begin(), level.end(), std::back_inserter(unresolved),
                     [&found](const Candidate &candidate) { return !found[candidate.top]; });
        Children(unresolved, level);
    }
}

// The two properties a title may come from, asked for together.
struct TitleRequest {
    xcb_get_property_cookie_t name, legacy;
};

TitleRequest RequestTitle(xcb_window_t window, uint32_t longs = TitleLongs) {
    return {xcb_get_property(Connection, 0, window, NetWmName, XCB_ATOM_ANY, 0, longs),
            xcb_get_property(Connection, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, longs)};
}

// Keeps the chosen title's first bytes; frees both replies.
void TakeTitle(Title &title, TitleRequest request) {
    xcb_get_property_reply_t *name = PropertyReply(request.name);
    xcb_get_property_reply_t *legacy = PropertyReply(request.legacy);
    const xcb_get_property_reply_t *chosen = ChooseTitle(name, legacy);
    title.length = 0;
    title.utf8 = false;
    title.complete = true;
    if (chosen != nullptr) {
        size_t length = PropertyLength(chosen);
        if (length > sizeof title.bytes)
            length = sizeof title.bytes;
        memcpy(title.bytes, xcb_get_property_value(chosen), length);
        title.length = length;
        title.utf8 = IsUtf8(chosen, name, Utf8String);
        title.complete = chosen->bytes_after == 0;
    }
    free(name);
    free(legacy);
}

// One round trip for a batch of top-level windows: whether each has
// WM_STATE, its children, and its own title. Gone windows get
// XCB_WINDOW_NONE; those without WM_STATE but with children become the
// first candidates of the search for their clients.
void Survey(const xcb_window_t *tops, size_t count, xcb_window_t *clients,
            std::vector<Candidate> &candidates) {
    xcb_get_property_cookie_t states[Batch];
    xcb_query_tree_cookie_t trees[Batch];
    TitleRequest titles[Batch];
    for (size_t i = 0; i < count; i++) {
        states[i] = xcb_get_property(Connection, 0, tops[i], WmState, XCB_ATOM_ANY, 0, 0);
        trees[i] = xcb_query_tree(Connection, tops[i]);
        titles[i] = RequestTitle(tops[i]);
    }
    candidates.clear();
    for (size_t i = 0; i < count; i++) {
        xcb_get_property_reply_t *state = PropertyReply(states[i]);
        xcb_query_tree_reply_t *tree = TreeReply(trees[i]);
        clients[i] = state == nullptr ? xcb_window_t{XCB_WINDOW_NONE} : tops[i];
        if (state != nullptr && state->type == XCB_NONE && tree != nullptr) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            size_t length = ChildCount(tree);
            for (size_t c = 0; c < length; c++)
                candidates.push_back({i, children[c]});
        }
        free(state);
        free(tree);
        Titles[i].window = clients[i];
        TakeTitle(Titles[i], titles[i]);
    }
    CheckConnection();
}

// Replaces the titles of the framed windows with their clients' titles.
void FetchClientTitles(const xcb_window_t *tops, const xcb_window_t *clients, size_t count) {
    TitleRequest titles[Batch];
    for (size_t i = 0; i < count; i++)
        if (clients[i] != tops[i] && clients[i] != XCB_WINDOW_NONE)
            titles[i] = RequestTitle(clients[i]);
    for (size_t i = 0; i < count; i++)
        if (clients[i] != tops[i] && clients[i] != XCB_WINDOW_NONE) {
            Titles[i].window = clients[i];
            TakeTitle(Titles[i], titles[i]);
        }
    CheckConnection();
}

// A title longer than the batch holds, or of a window outside the batch,
// is fetched on its own.
int FetchTitleText(xcb_window_t window, char *text, int count) {
    TitleRequest request = RequestTitle(window, static_cast<uint32_t>(count) / 4 + 1);
    xcb_get_property_reply_t *nameReply = PropertyReply(request.name);
    xcb_get_property_reply_t *legacyReply = PropertyReply(request.legacy);
    CheckConnection();
    const xcb_get_property_reply_t *chosen = ChooseTitle(nameReply, legacyReply);
    int length = 0;
    if (chosen != nullptr)
        length = CopyTitle(text, count, static_cast<const char *>(xcb_get_property_value(chosen)),
                           PropertyLength(chosen), IsUtf8(chosen, nameReply, Utf8String));
    else
        text[0] = 0;
    free(nameReply);
    free(legacyReply);
    return length;
}

} // namespace

extern "C" {

BOOL EnumWindows(WNDENUMPROC callback, LPARAM value) {
    if (Connection == nullptr)
        Connect();
    xcb_query_tree_reply_t *tree = TreeReply(xcb_query_tree(Connection, Root));
    if (tree == nullptr) {
        CheckConnection();
        Fatal("cannot list the windows of the root window");
    }
    const xcb_window_t *children = xcb_query_tree_children(tree);
    size_t count = ChildCount(tree);
    BOOL more = TRUE;
    std::vector<Candidate> candidates;
    // The tree lists children bottom first; Windows enumerates topmost first.
    for (size_t done = 0; done < count && more; done += Batch) {
        size_t size = std::min(count - done, Batch);
        xcb_window_t tops[Batch], clients[Batch];
        for (size_t i = 0; i < size; i++)
            tops[i] = children[count - 1 - done - i];
        Survey(tops, size, clients, candidates);
        FindClients(candidates, clients);
        FetchClientTitles(tops, clients, size);
        TitleCount = size;
        NextTitle = 0;
        for (size_t i = 0; i < size && more; i++)
            if (clients[i] != XCB_WINDOW_NONE)
                more = callback(reinterpret_cast<HWND>(static_cast<uintptr_t>(clients[i])),
                                value);
    }
    free(tree);
    TitleCount = 0;
    return TRUE;
}

int GetWindowTextA(HWND window, char *text, int count) {
    xcb_window_t id = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(window));
    if (count <= 0)
        return 0;
    // Titles are asked for in the order they were fetched: look ahead first.
    const Title *title = nullptr;
    for (size_t i = NextTitle; i < TitleCount && title == nullptr; i++)
        if (Titles[i].window == id) {
            title = &Titles[i];
            NextTitle = i + 1;
        }
    for (size_t i = 0; i < NextTitle && title == nullptr; i++)
        if (Titles[i].window == id)
            title = &Titles[i];
    if (title != nullptr && (title->complete || static_cast<size_t>(count) <= title->length))
        return CopyTitle(text, count, title->bytes, title->length, title->utf8);
    if (Connection == nullptr)
        Connect();
    return FetchTitleText(id, text, count);
}

} // extern "C"
