// Stands for libwayland's header, which the generated code includes, and
// sends its calls through wayland_library.h's pointers.
#ifndef WAYLAND_CLIENT_H
#define WAYLAND_CLIENT_H

#include "platform/desktops/wayland/wayland_library.h"

// Macros, as the marshal call's arguments are variadic. A call listed without
// its line fails the link (libwayland is not linked), a line without its entry the compile.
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

#endif
