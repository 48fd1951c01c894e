// What the manager says: _NET_CLIENT_LIST, whether it lists every client
// inside its frames, and then each client's top-level window, found upwards.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <xcb/xcb.h>

#include <vector>

#include "platform/desktops/x11/x11_connection.h"

namespace x11 {

struct Clients {
    std::vector<xcb_window_t> listed;  // sorted
    // Each top-level window's count of listed clients and its last; or none.
    std::vector<uint32_t> heldCount;
    std::vector<xcb_window_t> heldClient;
};

bool InClientList(const Clients &clients, xcb_window_t window);

// As many as GNOME's list may hold: any client may set the property, and
// each entry may cost a climb.
constexpr uint32_t MostClients = 65536;

// Asks for _NET_CLIENT_LIST, up to one entry past the bound.
xcb_get_property_cookie_t RequestClientList(const Display &display);

// A list past MostClients is taken as none, and every frame is searched.
void TakeClientList(const Display &display, Clients &clients, xcb_get_property_cookie_t cookie);

// The window _NET_SUPPORTING_WM_CHECK names, and requests for its own (it
// names itself, unless a manager gone left it), its name, the active window.
struct ManagerRequests {
    xcb_window_t window = XCB_NONE;
    xcb_get_property_cookie_t check, name;
    bool asked = false;  // for the active window: where there is a client list
    xcb_get_property_cookie_t active;
};

// After TakeClientList: without a client list nothing is asked.
ManagerRequests RequestManager(const Display &display, const Clients &clients,
                               xcb_get_property_cookie_t rootCheck);

// Whether the running manager is one known to list every client.
bool TakeManager(const Display &display, ManagerRequests requests);

// _NET_ACTIVE_WINDOW's client, or XCB_NONE; taken before TakeManager.
xcb_window_t TakeActiveWindow(const Display &display, const ManagerRequests &requests);

// Fills heldCount and heldClient for the root's children, bottom first.
void FindHeldClients(const Display &display, Clients &clients, const xcb_window_t *children,
                     size_t count);

} // namespace x11
