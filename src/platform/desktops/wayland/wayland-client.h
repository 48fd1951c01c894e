// Stands for libwayland's header of this name, which the code generated
// from the protocols includes too. libwayland-client is loaded only where a
// compositor is named (LoadWayland): linked in, it and libffi would be
// mapped at every start, an X11 listing's too. So its calls go through the
// pointers below, under their own names, and the generated code calls them
// unchanged. The core protocol's interfaces, to which that code and
// libwayland's own header refer, are generated from wayland.xml into this
// program: libwayland tells interfaces apart by their names, so these
// copies stand for its own.
#ifndef WAYLAND_CLIENT_H
#define WAYLAND_CLIENT_H

#include <stddef.h>
#include <wayland-client-core.h>

#include "platform/os/posix/loader.h"

// The calls used, from the library loaded. The last is from libwayland
// 1.23, whose buffer for what the compositor sends otherwise grows without
// bound; NULL before it, where the buffer cannot grow (and the header built
// with may lack it, hence its type here).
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

// The generated code calls the library by its own names, which a macro
// alone can send through the pointers (the last call takes a variable
// count of arguments, which no function of ours could pass on). A call
// listed above without its line here fails the link, since libwayland is
// not linked; a line without its entry fails to compile.
#define wl_display_connect (*WaylandCalls.wl_display_connect)
#define wl_display_connect_to_fd (*WaylandCalls.wl_display_connect_to_fd)
#define wl_display_disconnect (*WaylandCalls.wl_display_disconnect)
#define wl_display_get_fd (*WaylandCalls.wl_display_get_fd)
#define wl_display_prepare_read (*WaylandCalls.wl_display_prepare_read)
#define wl_display_cancel_read (*WaylandCalls.wl_display_cancel_read)
#define wl_display_read_events (*WaylandCalls.wl_display_read_events)
#define wl_display_dispatch_pending (*WaylandCalls.wl_display_dispatch_pending)
#define wl_display_flush (*WaylandCalls.wl_display_flush)
#define wl_proxy_marshal_flags (*WaylandCalls.wl_proxy_marshal_flags)
#define wl_proxy_add_listener (*WaylandCalls.wl_proxy_add_listener)
#define wl_proxy_destroy (*WaylandCalls.wl_proxy_destroy)
#define wl_proxy_get_version (*WaylandCalls.wl_proxy_get_version)
#define wl_log_set_handler_client (*WaylandCalls.wl_log_set_handler_client)

#include <wayland-client-protocol.h>

// Loads libwayland-client, once, and gives its log a handler of ours
// (wayland_library.cpp); false where it cannot be loaded.
bool LoadWayland();

#endif
