// The one connection to the Wayland compositor, shared by the sides over it.
#pragma once

#include <stdint.h>
#include "platform/desktops/wayland/wayland-client.h"

#include "platform/desktops/wayland/wayland_answer.h"
#include "platform/desktops/desktop.h"
#include "platform/desktops/messages/desktop_messages.h"
#include "platform/win32.h"

// Connects to what WAYLAND_SOCKET or WAYLAND_DISPLAY names and reads its
// globals; a compositor late, or offering too many, ends the run.
WaylandAnswer ConnectWayland();
void DisconnectWayland();

// At the highest version both speak, if offered at lowest or later; else
// NULL. Only the globals in wayland_connection.cpp's table are kept.
void *BindGlobal(const wl_interface *interface, uint32_t lowest, uint32_t highest);

bool OffersGlobal(const char *interface);

uint32_t OfferedVersion(const char *interface);  // 0 where not offered

[[noreturn]] void LateWayland();

// False where the deadline passed or the waits were stopped; a lost connection
// ends the run. then runs as the answer comes in, before any later event.
bool WaylandRoundtrip(void (*then)() = nullptr);
bool WaylandWait();  // the next events, as WaylandRoundtrip

// Ends this wait and every later one: a flood past the bound costs no more.
void StopWaylandWaits();

// Visits at(n), an index, for each n below count, skipping the windows closed
// by their turn (learnt every 64); a lost connection only stops the learning.
BOOL EnumListInHand(size_t count, size_t (*at)(size_t n), bool (*closed)(size_t index),
                    WNDENUMPROC callback, LPARAM value);

// A listener's entry for an event the side does not read.
template <typename... Args>
void Ignore(Args...) {}
