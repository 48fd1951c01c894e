// The one connection to the Wayland compositor, shared by the sides over
// Wayland: made once, its globals read in one round trip, each side binding
// what it speaks; with the waits, and the visit of a list in hand.
#pragma once

#include <stdint.h>
#include "platform/desktops/wayland/wayland-client.h"

#include "platform/desktops/wayland/wayland_answer.h"
#include "platform/os/posix/messages.h"
#include "platform/win32.h"

// Connects to what WAYLAND_SOCKET or WAYLAND_DISPLAY names and reads its
// globals; a compositor late by the deadline, or offering more than
// MaxWaylandObjects globals, ends the run.
WaylandAnswer ConnectWayland();

// Ends the connection, where no side lists over it.
void DisconnectWayland();

// At most this many of each thing a compositor sends (globals, toplevels,
// stacking entries) are kept or read: more is no desktop, but a hostile peer.
constexpr size_t MaxWaylandObjects = Decimal(MAX_WAYLAND_OBJECTS);

// Binds the interface's global at the highest version both sides speak, if
// offered at lowest or later; else NULL. Only the globals in
// wayland_connection.cpp's table are kept: a side that asks about another
// adds it there.
void *BindGlobal(const wl_interface *interface, uint32_t lowest, uint32_t highest);

bool OffersGlobal(const char *interface);

// 0 where the interface is not offered.
uint32_t OfferedVersion(const char *interface);

// Ends the run: a round trip was not answered by the deadline.
[[noreturn]] void LateWayland();

// One round trip; a lost connection ends the run. False where the deadline
// passed or a side stopped the waits. then, if given, runs as the answer is
// taken in, before any later event.
bool WaylandRoundtrip(void (*then)() = nullptr);

// Waits for the next events and dispatches them; returns as WaylandRoundtrip.
bool WaylandWait();

// Ends the current wait and every later one, so that a flood past the bound
// costs no more.
void StopWaylandWaits();

// Visits count windows, the one at(n) each (an index, as IndexHandle takes),
// skipping those closed by their turn, learnt every 64 windows; a connection
// lost by then only stops the learning.
BOOL EnumListInHand(size_t count, size_t (*at)(size_t n), bool (*closed)(size_t index),
                    WNDENUMPROC callback, LPARAM value);

// A listener's entry for an event that the side does not read.
template <typename... Args>
void Ignore(Args...) {}
