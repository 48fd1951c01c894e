// The libxcb calls the X11 side makes. libxcb is loaded where X11 is
// listed rather than at every start: linked, it and the four libraries it
// needs would be loaded by every run, on every Wayland desktop too (a third
// of a millisecond here). The side's code, in namespace x11, calls each by
// its own name, which there is the pointer below; a call not listed here
// names libxcb's own, which is not linked, and fails the link.
#pragma once

#include <xcb/xcb.h>
// xcb_poll_for_reply, which takes a reply without waiting for it.
#include <xcb/xcbext.h>

#include "platform/os/posix/loader.h"

#define XCB_CALLS(CALL)                                                                            \
    CALL(xcb_connect)                                                                              \
    CALL(xcb_connection_has_error)                                                                 \
    CALL(xcb_discard_reply)                                                                        \
    CALL(xcb_get_setup)                                                                            \
    CALL(xcb_flush)                                                                                \
    CALL(xcb_poll_for_reply)                                                                       \
    CALL(xcb_get_file_descriptor)                                                                  \
    CALL(xcb_poll_for_queued_event)                                                                \
    CALL(xcb_intern_atom)                                                                          \
    CALL(xcb_get_property)                                                                         \
    CALL(xcb_get_property_value)                                                                   \
    CALL(xcb_query_tree)                                                                           \
    CALL(xcb_query_tree_children)                                                                  \
    CALL(xcb_get_window_attributes)

namespace x11 {

struct XcbLibrary {
    XCB_CALLS(LOADED_POINTER)
};
extern XcbLibrary XcbCalls;

#define XCB_CALL_NAMED(name) inline constexpr auto &name = XcbCalls.name;
XCB_CALLS(XCB_CALL_NAMED)
#undef XCB_CALL_NAMED

// Loads libxcb, once; false where it cannot.
bool LoadXcb();

} // namespace x11
