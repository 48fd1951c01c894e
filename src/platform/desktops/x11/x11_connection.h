// The one connection to the X server, the atoms the side asks for, and
// taking its replies, where a window gone on the way is normal.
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
// Each title is asked for with its batch as far as a kept title goes, in
// 4-byte units.
constexpr uint32_t TitleLongs = KeptTitleBytes / 4;

extern xcb_connection_t *Connection;
extern xcb_window_t Root;
extern xcb_atom_t NetWmName, WmState, NetClientList, NetSupportingWmCheck, NetActiveWindow;
extern TitleAtoms TextAtoms;

// Called, where set, when the run's deadline passes during a wait, before
// the run ends: the listing writes the titles it holds complete.
extern void (*BeforeLate)();

// Connects to the display and its default screen, and names the atoms; a
// display that cannot be opened, or that does not answer by the deadline,
// ends the run.
void Connect();

// The answer to the request of that sequence number, waited for until the
// run's deadline at most; NULL when the server answered with an error (a
// window gone). A lost connection or the deadline ends the run.
void *Await(unsigned sequence);

// The answers to a request about a window; NULL when the window is gone.
inline xcb_get_property_reply_t *PropertyReply(xcb_get_property_cookie_t cookie) {
    return static_cast<xcb_get_property_reply_t *>(Await(cookie.sequence));
}
inline xcb_query_tree_reply_t *TreeReply(xcb_query_tree_cookie_t cookie) {
    return static_cast<xcb_query_tree_reply_t *>(Await(cookie.sequence));
}
inline xcb_get_window_attributes_reply_t *AttributesReply(
    xcb_get_window_attributes_cookie_t cookie) {
    return static_cast<xcb_get_window_attributes_reply_t *>(Await(cookie.sequence));
}

// Asks whether a window has WM_STATE, which marks a client.
xcb_get_property_cookie_t RequestState(xcb_window_t window);

} // namespace x11
