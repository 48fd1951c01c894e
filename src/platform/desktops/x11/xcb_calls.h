// The libxcb calls, loaded where X11 is listed: linked, it and its four
// libraries would load on every run (a third of a millisecond). In x11 each
// name is a pointer here; one not listed names libxcb's and fails the link.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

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
