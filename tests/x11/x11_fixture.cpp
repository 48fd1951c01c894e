// Test fixture: creates X11 windows as its arguments say, prints "ready"
// once the server has them all, and keeps them until standard input ends.
//
//   x11_fixture WINDOW...
//
// WINDOW is KIND:STATE:HEX, the title's bytes in hex:
//   KIND  net     the title in _NET_WM_NAME only (UTF8_STRING)
//         wm      the title in WM_NAME only (STRING)
//         both    the title in _NET_WM_NAME, and "wrong" in WM_NAME
//         pair    the title in both
//         ct      the title in WM_NAME only, typed COMPOUND_TEXT
//         latin1  the title in WM_NAME only, typed STRING (as wm)
//         cstring the title in WM_NAME only, typed C_STRING: a type that
//                 says nothing of its encoding
//         unset   an empty _NET_WM_NAME, and the title in WM_NAME
//         frame   a frame without WM_STATE holding a client with WM_STATE
//                 and the title; the frame's own WM_NAME is "frame"
//         tabs    a frame holding, inside a container, one client for each
//                 title of HEX (titles in hex, joined by '.'), created in
//                 that order so that the last is on top. The first is
//                 mapped; the others are hidden tabs, unmapped, and every
//                 other one has no WM_STATE but is named in the root's
//                 _NET_CLIENT_LIST, as some window managers leave them
//         client  a window with WM_STATE that the root's _NET_CLIENT_LIST
//                 names, with the title: a client of a manager that does
//                 not reparent
//         active  a client, which the root's _NET_ACTIVE_WINDOW names until
//                 the fixture ends
//         named   a window without WM_STATE that the root's _NET_CLIENT_LIST
//                 names, with the title, holding a child that has WM_STATE
//                 and the title "inner"; the way a manager that does not
//                 reparent leaves its clients
//   STATE map or unmap
// or churn:N: N windows titled "churn" are created and destroyed over and
// over until standard input ends. many:N:HEX makes N mapped windows with
// that title in both properties (for benchmarks); unmapped:N:HEX makes them
// unmapped, which the server does quickly even by the ten thousand, and
// half:N:HEX maps every other one. trap:N:HEX leaves what a hostile client
// may on the root: N entries in _NET_CLIENT_LIST that name no window, and
// a _NET_SUPPORTING_WM_CHECK window that names itself and carries the
// title as a manager's name; both go when the fixture ends.
// ctrepeat:N:HEAD.BODY.TAIL makes a mapped window whose COMPOUND_TEXT
// WM_NAME is HEAD, N times BODY, then TAIL: a title of many MiB.
// wide:N:HEX makes a mapped frame without WM_STATE holding N clients,
// each with WM_STATE and the title: more than a search keeps below one
// frame. grab, last, grabs the server once the windows are made and holds
// the grab until standard input ends, as a frozen program may.
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/fixture_input.h"

namespace {

xcb_connection_t *Connection;
xcb_screen_t *Screen;
xcb_atom_t NetWmName, Utf8String, WmState, CompoundText, CString, NetClientList,
    NetSupportingWmCheck, NetActiveWindow;
bool Trapped;
bool NamedActive;  // the root's _NET_ACTIVE_WINDOW is ours, and goes with us

[[noreturn]] void Die(const char *message, const char *detail = "") {
    fprintf(stderr, "x11_fixture: %s%s\n", message, detail);
    exit(2);
}

xcb_atom_t Atom(const char *name) {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, strlen(name), name), nullptr);
    if (reply == nullptr)
        Die("cannot intern ", name);
    xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

std::string HexBytes(const char *hex) {
    std::string bytes;
    if (!::FromHex(hex, bytes))
        Die("bad hex: ", hex);
    return bytes;
}

xcb_window_t Create(xcb_window_t parent) {
    xcb_window_t window = xcb_generate_id(Connection);
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, 0, nullptr);
    return window;
}

void SetText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string &text) {
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<uint32_t>(text.size()), text.data());
}

void SetState(xcb_window_t window) {
    uint32_t state[2] = {1, XCB_WINDOW_NONE};  // NormalState, no icon
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, window, WmState, WmState, 32, 2,
                        state);
}

std::vector<std::string> Split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

void MakeWindow(const std::string &kind, bool map, const std::string &hex) {
    xcb_window_t window = Create(Screen->root);
    std::string title = kind == "tabs" ? "" : HexBytes(hex.c_str());
    if (kind == "net") {
        SetText(window, NetWmName, Utf8String, title);
    } else if (kind == "wm" || kind == "latin1") {
        SetText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    } else if (kind == "ct") {
        SetText(window, XCB_ATOM_WM_NAME, CompoundText, title);
    } else if (kind == "cstring") {
        SetText(window, XCB_ATOM_WM_NAME, CString, title);
    } else if (kind == "unset") {
        SetText(window, NetWmName, Utf8String, "");
        SetText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    } else if (kind == "both") {
        SetText(window, NetWmName, Utf8String, title);
        SetText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "wrong");
    } else if (kind == "pair") {
        SetText(window, NetWmName, Utf8String, title);
        SetText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    } else if (kind == "frame") {
        SetText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "frame");
        xcb_window_t decoration = Create(window);
        SetText(decoration, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "decoration");
        xcb_window_t client = Create(window);
        SetText(client, NetWmName, Utf8String, title);
        SetState(client);
        xcb_map_window(Connection, decoration);
        xcb_map_window(Connection, client);
    } else if (kind == "client" || kind == "active") {
        SetText(window, NetWmName, Utf8String, title);
        SetState(window);
        xcb_change_property(Connection, XCB_PROP_MODE_APPEND, Screen->root, NetClientList,
                            XCB_ATOM_WINDOW, 32, 1, &window);
        if (kind == "active") {
            xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Screen->root,
                                NetActiveWindow, XCB_ATOM_WINDOW, 32, 1, &window);
            NamedActive = true;
        }
    } else if (kind == "named") {
        SetText(window, NetWmName, Utf8String, title);
        xcb_change_property(Connection, XCB_PROP_MODE_APPEND, Screen->root, NetClientList,
                            XCB_ATOM_WINDOW, 32, 1, &window);
        xcb_window_t inner = Create(window);
        SetText(inner, NetWmName, Utf8String, "inner");
        SetState(inner);
        xcb_map_window(Connection, inner);
    } else if (kind == "tabs") {
        SetText(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "frame");
        xcb_window_t tabBar = Create(window);
        SetText(tabBar, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "tab bar");
        xcb_map_window(Connection, tabBar);
        xcb_window_t container = Create(window);
        xcb_map_window(Connection, container);
        std::vector<std::string> titles = Split(hex, '.');
        for (size_t i = 0; i < titles.size(); i++) {
            xcb_window_t client = Create(container);
            SetText(client, NetWmName, Utf8String, HexBytes(titles[i].c_str()));
            if (i % 2 == 0)
                SetState(client);
            else
                xcb_change_property(Connection, XCB_PROP_MODE_APPEND, Screen->root,
                                    NetClientList, XCB_ATOM_WINDOW, 32, 1, &client);
            if (i == 0)
                xcb_map_window(Connection, client);
        }
    } else {
        Die("unknown kind: ", kind.c_str());
    }
    if (map)
        xcb_map_window(Connection, window);
}

void SetTrap(int count, const std::string &hex) {
    // Ids with bit 30 set belong to no client.
    std::vector<uint32_t> none(65536);
    for (int done = 0; done < count;) {
        uint32_t chunk = static_cast<uint32_t>(std::min<int>(count - done, 65536));
        for (uint32_t i = 0; i < chunk; i++)
            none[i] = 0x40000000u + static_cast<uint32_t>(done) + i;
        xcb_change_property(Connection, XCB_PROP_MODE_APPEND, Screen->root, NetClientList,
                            XCB_ATOM_WINDOW, 32, chunk, none.data());
        done += static_cast<int>(chunk);
    }
    xcb_window_t check = Create(Screen->root);
    SetText(check, NetWmName, Utf8String, HexBytes(hex.c_str()));
    for (xcb_window_t window : {Screen->root, check})
        xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, window, NetSupportingWmCheck,
                            XCB_ATOM_WINDOW, 32, 1, &check);
    Trapped = true;
}

void ClearTrap() {
    if (!Trapped)
        return;
    xcb_delete_property(Connection, Screen->root, NetClientList);
    xcb_delete_property(Connection, Screen->root, NetSupportingWmCheck);
    xcb_flush(Connection);
}

void Sync() {
    free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    if (xcb_connection_has_error(Connection))
        Die("lost the X connection");
}

int End() {
    ClearTrap();
    if (NamedActive) {
        xcb_delete_property(Connection, Screen->root, NetActiveWindow);
        Sync();
    }
    return 0;
}


} // namespace

int main(int argc, char **argv) {
    // A connection refused once, in a full run, by a display that took the
    // next one: a few tries, so that the tests wait on the windows, not on
    // the chance.
    Connection = xcb_connect(nullptr, nullptr);
    for (int tries = 1; xcb_connection_has_error(Connection) && tries < 5; tries++) {
        xcb_disconnect(Connection);
        usleep(50000);
        Connection = xcb_connect(nullptr, nullptr);
    }
    if (xcb_connection_has_error(Connection))
        Die("cannot open the display");
    Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    NetWmName = Atom("_NET_WM_NAME");
    Utf8String = Atom("UTF8_STRING");
    WmState = Atom("WM_STATE");
    CompoundText = Atom("COMPOUND_TEXT");
    CString = Atom("C_STRING");
    NetClientList = Atom("_NET_CLIENT_LIST");
    NetSupportingWmCheck = Atom("_NET_SUPPORTING_WM_CHECK");
    NetActiveWindow = Atom("_NET_ACTIVE_WINDOW");
    int churn = 0;
    bool grab = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        size_t first = arg.find(':');
        std::string kind = arg.substr(0, first);
        if (kind == "churn") {
            churn = atoi(arg.c_str() + first + 1);
            continue;
        }
        if (kind == "grab") {
            grab = true;
            continue;
        }
        size_t second = arg.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            Die("bad window: ", argv[i]);
        std::string middle = arg.substr(first + 1, second - first - 1);
        std::string hex = arg.substr(second + 1);
        if (kind == "many" || kind == "unmapped" || kind == "half") {
            int count = atoi(middle.c_str());
            for (int n = 0; n < count; n++) {
                MakeWindow("pair", kind == "many" || (kind == "half" && n % 2 == 0), hex);
                if (n % 1000 == 999)
                    Sync();
            }
        } else if (kind == "ctrepeat") {
            std::vector<std::string> parts = Split(hex, '.');
            if (parts.size() != 3)
                Die("bad window: ", argv[i]);
            std::string body = HexBytes(parts[1].c_str()), title = HexBytes(parts[0].c_str());
            for (int n = atoi(middle.c_str()); n > 0; n--)
                title += body;
            title += HexBytes(parts[2].c_str());
            xcb_window_t window = Create(Screen->root);
            SetText(window, XCB_ATOM_WM_NAME, CompoundText, title);
            xcb_map_window(Connection, window);
        } else if (kind == "wide") {
            xcb_window_t frame = Create(Screen->root);
            std::string title = HexBytes(hex.c_str());
            for (int n = atoi(middle.c_str()); n > 0; n--) {
                xcb_window_t client = Create(frame);
                SetText(client, NetWmName, Utf8String, title);
                SetState(client);
                if (n % 1000 == 0)
                    Sync();
            }
            xcb_map_window(Connection, frame);
        } else if (kind == "trap") {
            SetTrap(atoi(middle.c_str()), hex);
        } else {
            MakeWindow(kind, middle == "map", hex);
        }
    }
    Sync();
    if (grab) {
        xcb_grab_server(Connection);
        Sync();
    }
    printf("ready\n");
    fflush(stdout);
    if (churn == 0) {
        while (!InputEnded(-1)) {
        }
        return End();
    }
    std::vector<xcb_window_t> windows(churn);
    while (!InputEnded(0)) {
        for (xcb_window_t &window : windows) {
            window = Create(Screen->root);
            SetText(window, NetWmName, Utf8String, "churn");
            xcb_map_window(Connection, window);
        }
        Sync();
        for (xcb_window_t window : windows)
            xcb_destroy_window(Connection, window);
        Sync();
    }
    return End();
}
