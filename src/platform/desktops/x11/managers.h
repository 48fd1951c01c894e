// What the window manager says: the clients it lists in _NET_CLIENT_LIST,
// whether it is one known to list every client inside its frames, and, for
// such a manager, the top-level window of each listed client found upwards
// from the client.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <xcb/xcb.h>

#include <vector>

#include "platform/desktops/x11/x11_connection.h"

namespace x11 {

// What the window manager says of its clients, for one listing.
struct Clients {
    // The windows the window manager says are its clients, sorted.
    std::vector<xcb_window_t> listed;
    // For each top-level window, topmost first, how many listed clients
    // were found inside it upwards, and the last of them; empty where the
    // manager is not known to list every client.
    std::vector<uint32_t> heldCount;
    std::vector<xcb_window_t> heldClient;
};

bool InClientList(const Clients &clients, xcb_window_t window);

// The most clients a _NET_CLIENT_LIST is believed to name, as many as
// GNOME's list may hold: any client may set the root's property, and a
// longer one would cost a climb for each entry.
constexpr uint32_t MostClients = 65536;

// Asks for the root's _NET_CLIENT_LIST, up to one entry past the bound.
xcb_get_property_cookie_t RequestClientList(const Display &display);

// Takes the root's _NET_CLIENT_LIST, where the window manager sets one. A
// list longer than MostClients is not believed: it is taken as none, and
// every frame is searched.
void TakeClientList(const Display &display, Clients &clients, xcb_get_property_cookie_t cookie);

// The window that _NET_SUPPORTING_WM_CHECK names, and the requests for its
// own _NET_SUPPORTING_WM_CHECK (it names itself, unless it is left from a
// manager gone) and for the manager's name on it.
struct ManagerRequests {
    xcb_window_t window = XCB_NONE;
    xcb_get_property_cookie_t check, name;
    bool asked = false;  // for the active window: where there is a client list
    xcb_get_property_cookie_t active;
};

// Takes the root's _NET_SUPPORTING_WM_CHECK and asks the window it names
// for its own and for the manager's name, and the root for the active
// window. After TakeClientList: without a client list nothing is climbed
// or put first, so nothing is asked.
ManagerRequests RequestManager(const Display &display, const Clients &clients,
                               xcb_get_property_cookie_t rootCheck);

// Whether the running manager is one known to list every client.
bool TakeManager(const Display &display, ManagerRequests requests);

// The client that the root's _NET_ACTIVE_WINDOW names, or XCB_NONE; taken
// before TakeManager.
xcb_window_t TakeActiveWindow(const Display &display, const ManagerRequests &requests);

// Fills heldCount and heldClient for the root's children, bottom first as
// the tree lists them.
void FindHeldClients(const Display &display, Clients &clients, const xcb_window_t *children,
                     size_t count);

} // namespace x11
