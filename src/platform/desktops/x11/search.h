// The search down the tree below the top-level frames for the clients
// inside them: the windows that have WM_STATE or that the manager lists.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <xcb/xcb.h>

#include <vector>

#include "platform/desktops/x11/managers.h"
#include "platform/desktops/x11/x11_connection.h"
#include "platform/desktops/desktop.h"

namespace x11 {

// The most windows a listing lists, and a search below the frames keeps
// at each level: as many as the Wayland side keeps.
constexpr size_t MostWindows = Decimal(MAX_WAYLAND_OBJECTS);

// How deep a shallow search goes below its top-level window: far enough
// for the usual frame (icewm's task bar is the child of its frame's child).
constexpr int ShallowDepth = 2;

// A window below a top-level frame that may be one of its clients, with
// its place: the positions, top first, of it and its ancestors among their
// siblings, from the frame's child down.
struct Candidate {
    size_t top = 0;  // index of the top-level window in its batch
    xcb_window_t window = 0;
    int depth = 0;
    bool shallow = false;  // searched to ShallowDepth only
    uint32_t place[MaxFrameDepth] = {};
};

// Adds the children of a window below the frame of the given top-level
// window, topmost first; the tree lists them bottom first. parent is NULL
// for the frame's own children. out holds at most MostWindows: where the
// children would pass that, the rest are left out, and cut is set.
void AddChildren(const xcb_query_tree_reply_t *tree, const Candidate *parent, size_t top,
                 std::vector<Candidate> &out, bool &cut);

// Searches below the frames, level by level from the candidates in level,
// for every client (a window with WM_STATE, or one the manager lists in
// listed), and leaves them in found in listing order: by frame, then top
// first. level is used up. Each level and found hold at most MostWindows;
// where the search had to leave windows out, cut is set.
void FindClients(const Clients &listed, std::vector<Candidate> &level,
                 std::vector<Candidate> &found, bool &cut);

} // namespace x11
