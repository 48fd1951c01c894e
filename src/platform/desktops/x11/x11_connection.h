// The connection to the X server, where a window gone on the way is normal.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <xcb/xcb.h>

#include "platform/desktops/desktop.h"
#include "platform/desktops/x11/replies.h"
#include "platform/desktops/x11/xcb_calls.h"

namespace x11 {

// Frames nest clients at most this deep below a top-level window.
constexpr int MaxFrameDepth = 8;
// A title asked for with its batch, in 4-byte units.
constexpr uint32_t TitleLongs = KeptTitleBytes / 4;

// The connection, its root and atoms: x11_desktop.cpp's, handed down.
struct Display {
    xcb_connection_t *xcb = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t netWmName = XCB_NONE, wmState = XCB_NONE, netClientList = XCB_NONE,
               netSupportingWmCheck = XCB_NONE, netActiveWindow = XCB_NONE;
    TitleAtoms textAtoms = {};
    void (*beforeLate)() = nullptr;  // where set, writes the titles held when late
};

// Connects to the default screen and names the atoms, or ends the run.
void Connect(Display &display);

// The reply to that request, awaited until the deadline; NULL for an error
// (a window gone). A lost connection or the deadline ends the run.
void *Await(const Display &display, unsigned sequence);

inline xcb_get_property_reply_t *PropertyReply(const Display &display,
                                               xcb_get_property_cookie_t cookie) {
    return static_cast<xcb_get_property_reply_t *>(Await(display, cookie.sequence));
}
inline xcb_query_tree_reply_t *TreeReply(const Display &display, xcb_query_tree_cookie_t cookie) {
    return static_cast<xcb_query_tree_reply_t *>(Await(display, cookie.sequence));
}
inline xcb_get_window_attributes_reply_t *AttributesReply(
    const Display &display, xcb_get_window_attributes_cookie_t cookie) {
    return static_cast<xcb_get_window_attributes_reply_t *>(Await(display, cookie.sequence));
}

// Asks whether a window has WM_STATE, which marks a client.
xcb_get_property_cookie_t RequestState(const Display &display, xcb_window_t window);

} // namespace x11
