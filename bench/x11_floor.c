/* The floor for listing X11 titles: the same four requests per top-level
 * window that wintitles sends where no window manager keeps a client list
 * (WM_STATE, QueryTree, _NET_WM_NAME, WM_NAME), all sent before the first
 * reply is read, then every reply read in order and each title written as
 * a line in 128-byte blocks. It decodes nothing and searches no frames.
 * With the argument "ahead" the requests are kept flowing instead: those of
 * the next 1,024 windows are always out while a window's replies are read.
 * All at once is the plain floor, but here it is unsteady (30 to 110 ms at
 * 10,000 windows on Xvfb) and at 50,000 did not end within minutes: once
 * the replies outgrow the socket's buffer the server and the client take
 * turns, a few KB at a time.
 * With "managed" it is the floor under a window manager that keeps
 * _NET_CLIENT_LIST: for each listed client one QueryTree (wintitles climbs
 * from the client to its frame, one QueryTree a level, one level under
 * most managers) and the two title requests, kept flowing the same way. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

static char Block[128];
static size_t Held;

static void Put(const char *bytes, size_t length) {
    while (length > 0) {
        size_t room = sizeof Block - Held, part = length < room ? length : room;
        memcpy(Block + Held, bytes, part);
        Held += part, bytes += part, length -= part;
        if (Held == sizeof Block) {
            if (write(1, Block, Held) != (ssize_t)Held)
                exit(1);
            Held = 0;
        }
    }
}

static xcb_atom_t Atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    free(reply);
    return atom;
}

/* Without wmState, the WM_STATE request is left out (out[0] is 0). */
static void Send(xcb_connection_t *c, xcb_atom_t wmState, xcb_atom_t netWmName, xcb_window_t w,
                 unsigned *out) {
    out[0] = wmState ? xcb_get_property(c, 0, w, wmState, XCB_ATOM_ANY, 0, 0).sequence : 0;
    out[1] = xcb_query_tree(c, w).sequence;
    out[2] = xcb_get_property(c, 0, w, netWmName, XCB_ATOM_ANY, 0, 64).sequence;
    out[3] = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64).sequence;
}

int main(int argc, char **argv) {
    int managed = argc > 1 && strcmp(argv[1], "managed") == 0;
    size_t ahead = argc > 1 && (managed || strcmp(argv[1], "ahead") == 0) ? 1024 : SIZE_MAX;
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_atom_t netWmName = Atom(c, "_NET_WM_NAME"), wmState = Atom(c, "WM_STATE");
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), NULL);
    if (tree == NULL)
        return 1;
    size_t count = tree->length, sent = 0;
    xcb_window_t *windows = xcb_query_tree_children(tree);
    xcb_get_property_reply_t *list = NULL;
    if (managed) {
        xcb_atom_t clientList = Atom(c, "_NET_CLIENT_LIST");
        list = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, UINT32_MAX / 4), NULL);
        if (list == NULL)
            return 1;
        count = (size_t)xcb_get_property_value_length(list) / 4;
        windows = xcb_get_property_value(list);
    }
    unsigned *cookies = malloc((count + 1) * 4 * sizeof *cookies);
    for (size_t i = 0; i < count; i++) {
        for (; sent < count && sent - i < ahead; sent++)
            Send(c, managed ? XCB_NONE : wmState, netWmName, windows[count - 1 - sent],
                 cookies + 4 * sent);
        unsigned *in = cookies + 4 * i;
        if (in[0])
            free(xcb_get_property_reply(c, (xcb_get_property_cookie_t){in[0]}, NULL));
        free(xcb_query_tree_reply(c, (xcb_query_tree_cookie_t){in[1]}, NULL));
        xcb_get_property_reply_t *name =
            xcb_get_property_reply(c, (xcb_get_property_cookie_t){in[2]}, NULL);
        xcb_get_property_reply_t *legacy =
            xcb_get_property_reply(c, (xcb_get_property_cookie_t){in[3]}, NULL);
        xcb_get_property_reply_t *chosen =
            name && xcb_get_property_value_length(name) > 0 ? name : legacy;
        int length = chosen ? xcb_get_property_value_length(chosen) : 0;
        if (length > 0) {
            Put(xcb_get_property_value(chosen), (size_t)length);
            Put("\n", 1);
        }
        free(name);
        free(legacy);
    }
    if (Held > 0 && write(1, Block, Held) != (ssize_t)Held)
        return 1;
    free(cookies);
    free(list);
    free(tree);
    xcb_disconnect(c);
    return 0;
}
