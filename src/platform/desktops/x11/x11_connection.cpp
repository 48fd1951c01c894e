#include "platform/desktops/x11/x11_connection.h"

#include <stdlib.h>
#include <string.h>

#include "platform/os/posix/posix.h"

namespace x11 {

xcb_connection_t *Connection;
xcb_window_t Root;
xcb_atom_t NetWmName, WmState, NetClientList, NetSupportingWmCheck, NetActiveWindow;
TitleAtoms TextAtoms;

namespace {

xcb_atom_t Atom(xcb_intern_atom_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(Connection, cookie, &error);
    free(error);
    if (reply == nullptr) {
        CheckConnection();
        Fatal(Fault::AtomRefused);
    }
    xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// A reply that did not come: with an error, the window is gone, which is
// expected, and the error is dropped; without one, the connection is lost,
// and libxcb gives no reply after that, not even one it holds already.
void CheckReply(const void *reply, xcb_generic_error_t *error) {
    if (reply == nullptr && error == nullptr)
        Fatal(Fault::LostX);
    free(error);
}

} // namespace

void CheckConnection() {
    if (xcb_connection_has_error(Connection))
        Fatal(Fault::LostX);
}

void Connect() {
    if (!LoadXcb())
        Fatal(Fault::NoXcb);
    int screen = 0;
    Connection = xcb_connect(nullptr, &screen);
    // The desktop choice has seen DISPLAY set before choosing X11.
    if (xcb_connection_has_error(Connection))
        Fatal(Fault::NoDisplay, {{"name", getenv("DISPLAY")}});
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    for (int i = 0; i < screen && roots.rem > 0; i++)
        xcb_screen_next(&roots);
    if (roots.rem == 0)
        Fatal(Fault::NoScreen);
    Root = roots.data->root;
    const char *names[] = {"_NET_WM_NAME", "WM_STATE", "UTF8_STRING", "COMPOUND_TEXT",
                           "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK",
                           "_NET_ACTIVE_WINDOW"};
    constexpr size_t Count = sizeof names / sizeof names[0];
    xcb_intern_atom_cookie_t cookies[Count];
    for (size_t i = 0; i < Count; i++)
        cookies[i] = xcb_intern_atom(Connection, 0, static_cast<uint16_t>(strlen(names[i])),
                                     names[i]);
    NetWmName = Atom(cookies[0]);
    WmState = Atom(cookies[1]);
    TextAtoms.utf8String = Atom(cookies[2]);
    TextAtoms.compoundText = Atom(cookies[3]);
    NetClientList = Atom(cookies[4]);
    NetSupportingWmCheck = Atom(cookies[5]);
    NetActiveWindow = Atom(cookies[6]);
}

xcb_get_property_reply_t *PropertyReply(xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(Connection, cookie, &error);
    CheckReply(reply, error);
    return reply;
}

xcb_query_tree_reply_t *TreeReply(xcb_query_tree_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_query_tree_reply_t *reply = xcb_query_tree_reply(Connection, cookie, &error);
    CheckReply(reply, error);
    return reply;
}

xcb_get_window_attributes_reply_t *AttributesReply(xcb_get_window_attributes_cookie_t cookie) {
    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(Connection, cookie, &error);
    CheckReply(reply, error);
    return reply;
}

xcb_get_property_cookie_t RequestState(xcb_window_t window) {
    return xcb_get_property(Connection, 0, window, WmState, XCB_ATOM_ANY, 0, 0);
}

} // namespace x11
