// Each level asks whether its windows have WM_STATE, then for the children
// of those that have none: asking both at once would save a round trip but
// cost the server more, as most windows of the first level are clients.
#include "platform/desktops/x11/search.h"

#include <stdlib.h>

#include <algorithm>

#include "platform/desktops/x11/pipeline.h"

namespace x11 {

namespace {

// A part's WM_STATE requests; a window the manager names is not asked.
struct StateRequests {
    size_t start = 0, end = 0;
    bool named[WindowsPerPart] = {};
    xcb_get_property_cookie_t states[WindowsPerPart];
};

void RequestStates(const Display &display, const Clients &listed,
                   const std::vector<Candidate> &level, size_t start, StateRequests &out) {
    out.start = start;
    out.end = std::min(level.size(), start + WindowsPerPart);
    for (size_t i = start; i < out.end; i++) {
        out.named[i - start] = InClientList(listed, level[i].window);
        if (!out.named[i - start])
            out.states[i - start] = RequestState(display, level[i].window);
    }
}

} // namespace

void AddChildren(const xcb_query_tree_reply_t *tree, const Candidate *parent, size_t top,
                 std::vector<Candidate> &out, bool &cut) {
    const xcb_window_t *children = xcb_query_tree_children(tree);
    size_t count = ChildCount(tree);
    if (count > MaxKeptObjects - out.size()) {
        count = MaxKeptObjects - out.size();
        cut = true;
    }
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

void FindClients(const Display &display, const Clients &listed, std::vector<Candidate> &level,
                 std::vector<Candidate> &found, bool &cut) {
    found.clear();
    std::vector<Candidate> next, inner;
    // A part's children go with the next part's states: a round trip a part.
    StateRequests parts[2];
    for (int depth = 0; !level.empty(); depth++) {
        next.clear();
        auto send = [&](StateRequests &part, size_t start) {
            RequestStates(display, listed, level, start, part);
        };
        auto take = [&](const StateRequests &part) {
            inner.clear();
            for (size_t i = part.start; i < part.end; i++) {
                bool client = part.named[i - part.start];
                xcb_get_property_reply_t *state =
                    client ? nullptr : PropertyReply(display, part.states[i - part.start]);
                client = client || (state != nullptr && state->type != XCB_NONE);
                if (client && found.size() == MaxKeptObjects)
                    cut = true;
                else if (client)
                    found.push_back(level[i]);
                else if (state != nullptr &&
                         depth + 1 < (level[i].shallow ? ShallowDepth : MaxFrameDepth))
                    inner.push_back(level[i]);
                free(state);
            }
            xcb_query_tree_cookie_t trees[WindowsPerPart];
            for (size_t i = 0; i < inner.size(); i++)
                trees[i] = xcb_query_tree(display.xcb, inner[i].window);
            for (size_t i = 0; i < inner.size(); i++) {
                xcb_query_tree_reply_t *tree = TreeReply(display, trees[i]);
                if (tree != nullptr) {
                    Candidate parent = inner[i];
                    parent.depth++;
                    AddChildren(tree, &parent, parent.top, next, cut);
                }
                free(tree);
            }
            return true;
        };
        Pipeline(parts, level.size(), send, take);
        level.swap(next);
    }
    std::sort(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) {
        if (a.top != b.top)
            return a.top < b.top;
        return std::lexicographical_compare(a.place, a.place + a.depth + 1, b.place,
                                            b.place + b.depth + 1);
    });
}

} // namespace x11
