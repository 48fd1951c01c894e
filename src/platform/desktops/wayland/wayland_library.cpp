#include <dlfcn.h>

#include "platform/desktops/wayland/wayland-client.h"

// Each call into its own typed slot: POSIX has a dlsym result convert to
// the function's pointer type.
template <typename Call> static bool Resolve(void *library, Call &slot, const char *name) {
    void *found = dlsym(library, name);
    if (found == nullptr)
        return false;
    slot = reinterpret_cast<Call>(found);
    return true;
}

WaylandLibrary WaylandCalls;

bool LoadWayland() {
    static bool tried, loaded;
    if (tried)
        return loaded;
    tried = true;
    void *library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    loaded = Resolve(library, WaylandCalls.display_connect, "wl_display_connect") &&
             Resolve(library, WaylandCalls.display_connect_to_fd, "wl_display_connect_to_fd") &&
             Resolve(library, WaylandCalls.display_disconnect, "wl_display_disconnect") &&
             Resolve(library, WaylandCalls.display_get_fd, "wl_display_get_fd") &&
             Resolve(library, WaylandCalls.display_prepare_read, "wl_display_prepare_read") &&
             Resolve(library, WaylandCalls.display_cancel_read, "wl_display_cancel_read") &&
             Resolve(library, WaylandCalls.display_read_events, "wl_display_read_events") &&
             Resolve(library, WaylandCalls.display_dispatch_pending, "wl_display_dispatch_pending") &&
             Resolve(library, WaylandCalls.display_flush, "wl_display_flush") &&
             Resolve(library, WaylandCalls.proxy_marshal_flags, "wl_proxy_marshal_flags") &&
             Resolve(library, WaylandCalls.proxy_add_listener, "wl_proxy_add_listener") &&
             Resolve(library, WaylandCalls.proxy_destroy, "wl_proxy_destroy") &&
             Resolve(library, WaylandCalls.proxy_get_version, "wl_proxy_get_version");
    Resolve(library, WaylandCalls.display_set_max_buffer_size, "wl_display_set_max_buffer_size");
    return loaded;
}
