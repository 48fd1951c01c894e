/*
 * Opens libwayland-client at run time and fills WaylandCalls with the addresses of its functions,
 * so that a missing library is a false return for the caller to handle.
 */
#include <dlfcn.h>
#include <string.h>

#include "wayland-client.h"

WaylandLibrary WaylandCalls;

bool LoadWayland() {
    // Both start false, and the first call's outcome, failure included, answers every later call.
    static bool tried, loaded;
    if (tried)
        return loaded;
    tried = true;
    void *library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    const struct {
        void *slot;
        const char *name;
    } calls[] = {
        {&WaylandCalls.display_connect, "wl_display_connect"},
        {&WaylandCalls.display_disconnect, "wl_display_disconnect"},
        {&WaylandCalls.display_get_fd, "wl_display_get_fd"},
        {&WaylandCalls.display_prepare_read, "wl_display_prepare_read"},
        {&WaylandCalls.display_cancel_read, "wl_display_cancel_read"},
        {&WaylandCalls.display_read_events, "wl_display_read_events"},
        {&WaylandCalls.display_dispatch_pending, "wl_display_dispatch_pending"},
        {&WaylandCalls.display_flush, "wl_display_flush"},
        {&WaylandCalls.proxy_marshal_flags, "wl_proxy_marshal_flags"},
        {&WaylandCalls.proxy_add_listener, "wl_proxy_add_listener"},
        {&WaylandCalls.proxy_destroy, "wl_proxy_destroy"},
        {&WaylandCalls.proxy_get_version, "wl_proxy_get_version"},
    };
    for (const auto &call : calls) {
        void *found = dlsym(library, call.name);
        // One missing function fails the whole load: slots filled before it keep their addresses,
        // but loaded stays false.
        if (found == nullptr)
            return false;
        // The slot is an untyped address, so the pointer's bytes are copied in; this relies on
        // function and data pointers having the same size, as on POSIX systems.
        memcpy(call.slot, &found, sizeof found);
    }
    loaded = true;
    return true;
}
