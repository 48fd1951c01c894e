// libxcb, loaded where X11 is listed rather than at every start: linked,
// it and the four libraries it needs would be loaded by every run, on
// every Wayland desktop too (a third of a millisecond here). The calls
// the X11 side makes are defined here, each passing on to the library's
// own; one more used elsewhere in this folder must be added here, or the
// link fails.
#include <dlfcn.h>
#include <xcb/xcb.h>

#include "platform/desktops/x11/x11_connection.h"

namespace {

struct {
    decltype(&::xcb_connect) connect;
    decltype(&::xcb_connection_has_error) connection_has_error;
    decltype(&::xcb_discard_reply) discard_reply;
    decltype(&::xcb_get_setup) get_setup;
    decltype(&::xcb_setup_roots_iterator) setup_roots_iterator;
    decltype(&::xcb_screen_next) screen_next;
    decltype(&::xcb_intern_atom) intern_atom;
    decltype(&::xcb_intern_atom_reply) intern_atom_reply;
    decltype(&::xcb_get_property) get_property;
    decltype(&::xcb_get_property_reply) get_property_reply;
    decltype(&::xcb_get_property_value) get_property_value;
    decltype(&::xcb_query_tree) query_tree;
    decltype(&::xcb_query_tree_reply) query_tree_reply;
    decltype(&::xcb_query_tree_children) query_tree_children;
    decltype(&::xcb_get_window_attributes) get_window_attributes;
    decltype(&::xcb_get_window_attributes_reply) get_window_attributes_reply;
} Xcb;

// Each call into its own typed slot: POSIX has a dlsym result convert to
// the function's pointer type.
template <typename Call> bool Resolve(void *library, Call &slot, const char *name) {
    void *found = dlsym(library, name);
    if (found == nullptr)
        return false;
    slot = reinterpret_cast<Call>(found);
    return true;
}

} // namespace

bool x11::LoadXcb() {
    void *library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && Resolve(library, Xcb.connect, "xcb_connect") &&
           Resolve(library, Xcb.connection_has_error, "xcb_connection_has_error") &&
           Resolve(library, Xcb.discard_reply, "xcb_discard_reply") &&
           Resolve(library, Xcb.get_setup, "xcb_get_setup") &&
           Resolve(library, Xcb.setup_roots_iterator, "xcb_setup_roots_iterator") &&
           Resolve(library, Xcb.screen_next, "xcb_screen_next") &&
           Resolve(library, Xcb.intern_atom, "xcb_intern_atom") &&
           Resolve(library, Xcb.intern_atom_reply, "xcb_intern_atom_reply") &&
           Resolve(library, Xcb.get_property, "xcb_get_property") &&
           Resolve(library, Xcb.get_property_reply, "xcb_get_property_reply") &&
           Resolve(library, Xcb.get_property_value, "xcb_get_property_value") &&
           Resolve(library, Xcb.query_tree, "xcb_query_tree") &&
           Resolve(library, Xcb.query_tree_reply, "xcb_query_tree_reply") &&
           Resolve(library, Xcb.query_tree_children, "xcb_query_tree_children") &&
           Resolve(library, Xcb.get_window_attributes, "xcb_get_window_attributes") &&
           Resolve(library, Xcb.get_window_attributes_reply, "xcb_get_window_attributes_reply");
}

// The library's names, which these definitions stand in for on purpose.
extern "C" {

xcb_connection_t *xcb_connect(const char *display, int *screen) {
    return Xcb.connect(display, screen);
}

int xcb_connection_has_error(xcb_connection_t *c) { return Xcb.connection_has_error(c); }

void xcb_discard_reply(xcb_connection_t *c, unsigned int sequence) {
    Xcb.discard_reply(c, sequence);
}

const xcb_setup_t *xcb_get_setup(xcb_connection_t *c) { return Xcb.get_setup(c); }

xcb_screen_iterator_t xcb_setup_roots_iterator(const xcb_setup_t *setup) {
    return Xcb.setup_roots_iterator(setup);
}

void xcb_screen_next(xcb_screen_iterator_t *i) { Xcb.screen_next(i); }

xcb_intern_atom_cookie_t xcb_intern_atom(xcb_connection_t *c, uint8_t only_if_exists,
                                         uint16_t name_len, const char *name) {
    return Xcb.intern_atom(c, only_if_exists, name_len, name);
}

xcb_intern_atom_reply_t *xcb_intern_atom_reply(xcb_connection_t *c, xcb_intern_atom_cookie_t cookie,
                                               xcb_generic_error_t **e) {
    return Xcb.intern_atom_reply(c, cookie, e);
}

xcb_get_property_cookie_t xcb_get_property(xcb_connection_t *c, uint8_t _delete,
                                           xcb_window_t window, xcb_atom_t property,
                                           xcb_atom_t type, uint32_t long_offset,
                                           uint32_t long_length) {
    return Xcb.get_property(c, _delete, window, property, type, long_offset, long_length);
}

xcb_get_property_reply_t *xcb_get_property_reply(xcb_connection_t *c,
                                                 xcb_get_property_cookie_t cookie,
                                                 xcb_generic_error_t **e) {
    return Xcb.get_property_reply(c, cookie, e);
}

void *xcb_get_property_value(const xcb_get_property_reply_t *reply) {
    return Xcb.get_property_value(reply);
}

xcb_query_tree_cookie_t xcb_query_tree(xcb_connection_t *c, xcb_window_t window) {
    return Xcb.query_tree(c, window);
}

xcb_query_tree_reply_t *xcb_query_tree_reply(xcb_connection_t *c, xcb_query_tree_cookie_t cookie,
                                             xcb_generic_error_t **e) {
    return Xcb.query_tree_reply(c, cookie, e);
}

xcb_window_t *xcb_query_tree_children(const xcb_query_tree_reply_t *reply) {
    return Xcb.query_tree_children(reply);
}

xcb_get_window_attributes_cookie_t xcb_get_window_attributes(xcb_connection_t *c,
                                                             xcb_window_t window) {
    return Xcb.get_window_attributes(c, window);
}

xcb_get_window_attributes_reply_t *
xcb_get_window_attributes_reply(xcb_connection_t *c, xcb_get_window_attributes_cookie_t cookie,
                                xcb_generic_error_t **e) {
    return Xcb.get_window_attributes_reply(c, cookie, e);
}

} // extern "C"
