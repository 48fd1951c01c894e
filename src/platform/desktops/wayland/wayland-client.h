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

#include <wayland-client-core.h>

// The calls used, from the library loaded.
struct WaylandLibrary {
    decltype(&::wl_display_connect) display_connect;
    decltype(&::wl_display_connect_to_fd) display_connect_to_fd;
    decltype(&::wl_display_disconnect) display_disconnect;
    decltype(&::wl_display_get_fd) display_get_fd;
    decltype(&::wl_display_prepare_read) display_prepare_read;
    decltype(&::wl_display_cancel_read) display_cancel_read;
    decltype(&::wl_display_read_events) display_read_events;
    decltype(&::wl_display_dispatch_pending) display_dispatch_pending;
    decltype(&::wl_display_flush) display_flush;
    decltype(&::wl_proxy_marshal_flags) proxy_marshal_flags;
    decltype(&::wl_proxy_add_listener) proxy_add_listener;
    decltype(&::wl_proxy_destroy) proxy_destroy;
    decltype(&::wl_proxy_get_version) proxy_get_version;
    // From libwayland 1.23, whose buffer for what the compositor sends
    // otherwise grows without bound; NULL before it, where it cannot.
    void (*display_set_max_buffer_size)(wl_display *display, size_t max_buffer_size);
};
extern WaylandLibrary WaylandCalls;

#define wl_display_connect (*WaylandCalls.display_connect)
#define wl_display_connect_to_fd (*WaylandCalls.display_connect_to_fd)
#define wl_display_disconnect (*WaylandCalls.display_disconnect)
#define wl_display_get_fd (*WaylandCalls.display_get_fd)
#define wl_display_prepare_read (*WaylandCalls.display_prepare_read)
#define wl_display_cancel_read (*WaylandCalls.display_cancel_read)
#define wl_display_read_events (*WaylandCalls.display_read_events)
#define wl_display_dispatch_pending (*WaylandCalls.display_dispatch_pending)
#define wl_display_flush (*WaylandCalls.display_flush)
#define wl_proxy_marshal_flags (*WaylandCalls.proxy_marshal_flags)
#define wl_proxy_add_listener (*WaylandCalls.proxy_add_listener)
#define wl_proxy_destroy (*WaylandCalls.proxy_destroy)
#define wl_proxy_get_version (*WaylandCalls.proxy_get_version)

#include <wayland-client-protocol.h>

// Loads libwayland-client, once; false where it cannot be loaded.
bool LoadWayland();

#endif
