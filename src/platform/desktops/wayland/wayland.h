// The one connection to the Wayland compositor, shared by the sides that
// list its windows over Wayland: it is made once (WaylandAnswer says why
// not, where it cannot be), its globals are read in one round trip, and
// each side binds what it speaks. With it, what every side needs: round
// trips and the events that came in between, a lost compositor ending the
// run; the visit of a list in hand; and the listener of the events a side
// does not read. A title is kept as UTF-8 by the title text module
// (../titles: KeepTitle).
#pragma once

#include <stdint.h>
#include "platform/desktops/wayland/wayland-client.h"

#include "platform/desktops/desktop.h"
#include "platform/desktops/messages/desktop_messages.h"
#include "platform/win32.h"

enum class WaylandAnswer {
    NotSet,       // neither WAYLAND_DISPLAY nor WAYLAND_SOCKET is set
    NoLibrary,    // libwayland-client cannot be loaded
    NoRuntimeDir, // WAYLAND_DISPLAY is a name, but XDG_RUNTIME_DIR is unset
    Unreachable,  // no compositor answers there
    Connected,    // connected, and the globals are known
};

// Connects to the compositor that WAYLAND_SOCKET (a connection handed
// over, as libwayland takes it) or WAYLAND_DISPLAY names, and reads its
// globals; a compositor that does not answer by the deadline, or offers
// more than MaxWaylandObjects globals, ends the run.
WaylandAnswer ConnectWayland();

// Ends the connection, where no side lists over it.
void DisconnectWayland();


// At most MAX_WAYLAND_OBJECTS of each thing a compositor sends are kept or
// read (globals, toplevels, stacking entries), as many titles as GNOME
// Shell's: more is no desktop, but a broken or hostile compositor.
constexpr size_t MaxWaylandObjects = Decimal(MAX_WAYLAND_OBJECTS);

// Of the globals a compositor offers, only those of the interfaces that a
// side binds or asks about are kept (their table is in
// wayland_connection.cpp): a side that asks about another adds it there.

// Binds the global of the interface at the highest version both sides
// speak, if the compositor offers it at lowest or later; else NULL.
void *BindGlobal(const wl_interface *interface, uint32_t lowest, uint32_t highest);

// Whether the compositor offers a global of the named interface.
bool OffersGlobal(const char *interface);

// The version at which the compositor offers the named interface; 0 where
// it does not.
uint32_t OfferedVersion(const char *interface);

// Ends the run: the compositor was lost before the list was in hand.
[[noreturn]] void LostWayland();

// Ends the run: a round trip was not answered by the deadline.
[[noreturn]] void LateWayland();

// One round trip; a lost connection ends the run. False where it was cut
// short: the deadline passed, or a side stopped the waits; the sides then
// list what is complete, and say why the rest is not. then, if given, is
// called as the answer is taken in, before any event that came after it.
bool WaylandRoundtrip(void (*then)() = nullptr);

// Waits for the next events, and dispatches them; false and a lost
// connection as for WaylandRoundtrip. For events that come unasked, with
// no round trip a turn.
bool WaylandWait();

// Cuts the current round trip short and every later one, for a side that
// has as much as it keeps; nothing more is read from then on, so that a
// flood past the bound costs no more.
void StopWaylandWaits();

// Takes in whatever the compositor has sent by now, without waiting, so
// that a window closed during the listing is seen as closed. Returns false
// when the connection is gone, or the waits were stopped (by a side, or
// the deadline): the list is then as it was.
bool TakeWaylandPending();

// Visits a list in hand: for each of count windows, the one at(n) (an
// index, whose handle IndexHandle gives), skipping those closed by their
// turn, which is learnt every 64 windows. A connection lost from here on
// only means that no more closes are learnt.
BOOL EnumListInHand(size_t count, size_t (*at)(size_t n), bool (*closed)(size_t index),
                    WNDENUMPROC callback, LPARAM value);

// Stands in a protocol's listener for an event that the side does not
// read, whatever the event's arguments.
template <typename... Args>
void Ignore(Args...) {}
