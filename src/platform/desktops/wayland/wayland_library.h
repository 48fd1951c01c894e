// libwayland-client, loaded only where a compositor is named: linked in, it
// and libffi would be mapped at every start, X11's too.
#pragma once

#include <stddef.h>
#include <wayland-client-core.h>

#include "platform/os/posix/loader.h"

// The last is libwayland 1.23's, before which the buffer cannot grow (and
// whose header may lack it, hence its type).
#define WAYLAND_CALLS(CALL, OPTIONAL)                                                              \
    CALL(wl_display_connect)                                                                       \
    CALL(wl_display_connect_to_fd)                                                                 \
    CALL(wl_display_disconnect)                                                                    \
    CALL(wl_display_get_fd)                                                                        \
    CALL(wl_display_prepare_read)                                                                  \
    CALL(wl_display_cancel_read)                                                                   \
    CALL(wl_display_read_events)                                                                   \
    CALL(wl_display_dispatch_pending)                                                              \
    CALL(wl_display_flush)                                                                         \
    CALL(wl_proxy_marshal_flags)                                                                   \
    CALL(wl_proxy_add_listener)                                                                    \
    CALL(wl_proxy_destroy)                                                                         \
    CALL(wl_proxy_get_version)                                                                     \
    CALL(wl_log_set_handler_client)                                                                \
    OPTIONAL(void (*)(wl_display *, size_t), wl_display_set_max_buffer_size)

struct WaylandLibrary {
    WAYLAND_CALLS(LOADED_POINTER, LOADED_OPTIONAL_POINTER)
};
extern WaylandLibrary WaylandCalls;

// Loads it, once, and gives its log our handler.
bool LoadWayland();
