// libwayland-client, loaded at run time only where a compositor is named:
// linked in, it and libffi would be mapped at every start, X11's too. Its
// calls are pointers here, which wayland-client.h gives their own names.
#pragma once

#include <stddef.h>
#include <wayland-client-core.h>

#include "platform/os/posix/loader.h"

// The calls used. The last is from libwayland 1.23, without which the
// buffer of what the compositor sends cannot grow (and older headers lack
// it, hence its type here).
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

// Loads the library, once, and gives its log our handler; false where it
// cannot be loaded.
bool LoadWayland();
