// The one connection to the Wayland compositor, shared by the sides that
// list its windows over Wayland: it is made once, its globals are read in
// one round trip, and each side binds what it speaks.
#pragma once

#include <stdint.h>
#include <wayland-client.h>

enum class WaylandAnswer {
    NotSet,       // neither WAYLAND_DISPLAY nor WAYLAND_SOCKET is set
    Unreachable,  // no compositor answers there
    Connected,    // connected, and the globals are known
};

// Connects to the compositor that WAYLAND_SOCKET (a connection handed
// over, as libwayland takes it) or WAYLAND_DISPLAY names, and reads its
// globals.
WaylandAnswer ConnectWayland();

// Ends the connection, where no side lists over it.
void DisconnectWayland();

extern wl_display *WaylandDisplay;

// Binds the global of the interface at the highest version both sides
// speak, if the compositor offers it at lowest or later; else NULL.
void *BindGlobal(const wl_interface *interface, uint32_t lowest, uint32_t highest);

// Whether the compositor offers a global of the named interface.
bool OffersGlobal(const char *interface);

// Ends the run: the compositor was lost before the list was in hand.
[[noreturn]] void LostWayland();

// One round trip; a lost connection ends the run.
void WaylandRoundtrip();

// Takes in whatever the compositor has sent by now, without waiting, so
// that a window closed during the listing is seen as closed. Returns false
// when the connection is gone: once the list is in hand, that only means
// that no more closes are learnt.
bool TakeWaylandPending();
