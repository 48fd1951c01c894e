// The search below the frames for clients: with WM_STATE, or listed.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <xcb/xcb.h>

#include <vector>

#include "platform/desktops/x11/managers.h"
#include "platform/desktops/x11/x11_connection.h"
#include "platform/desktops/desktop.h"

namespace x11 {

// Deep enough for the usual frame (icewm's task bar is its frame's grandchild).
constexpr int ShallowDepth = 2;

// A window below a frame that may be a client, with its place: the
// positions, top first, of it and its ancestors among their siblings.
struct Candidate {
    size_t top = 0;  // index of the top-level window in its batch
    xcb_window_t window = 0;
    int depth = 0;
    bool shallow = false;  // searched to ShallowDepth only
    uint32_t place[MaxFrameDepth] = {};
};

// Adds a window's children, topmost first (parent NULL for the frame's
// own); past MaxKeptObjects in out, the rest are left out and cut is set.
void AddChildren(const xcb_query_tree_reply_t *tree, const Candidate *parent, size_t top,
                 std::vector<Candidate> &out, bool &cut);

// Searches from level (used up) for the clients, left in found by frame,
// then top first; cut is set where windows were left out.
void FindClients(const Display &display, const Clients &listed, std::vector<Candidate> &level,
                 std::vector<Candidate> &found, bool &cut);

} // namespace x11
