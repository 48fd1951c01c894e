/*
 * Holds the one Wayland connection and the list of globals announced on it. ConnectWayland comes
 * first: its round trip runs OnGlobal, and BindGlobal and the other lookups then search what that
 * gathered. TakeWaylandPending takes in news without blocking, and EnumListInHand calls it while
 * walking a caller's list, so that closes arriving meanwhile are noticed.
 */
#include "wayland.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "posix.h"
#include "utf8.h"

wl_display *WaylandDisplay;

namespace {

struct Global {
    uint32_t name, version;
    std::string interface;
};

wl_registry *Registry;
std::vector<Global> Globals;

void OnGlobal(void *, wl_registry *, uint32_t name, const char *interface, uint32_t version) {
    // The interface name is copied into a string, as libwayland's argument lasts only for the
    // callback.
    Globals.push_back({name, version, interface});
}

void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

// The result points into Globals, so it must not be kept across a dispatch, where OnGlobal may
// grow the list.
const Global *Find(const char *interface) {
    auto found = std::find_if(Globals.begin(), Globals.end(),
                              [interface](const Global &global) { return global.interface == interface; });
    return found != Globals.end() ? &*found : nullptr;
}

} // namespace

WaylandAnswer ConnectWayland() {
    const char *name = getenv("WAYLAND_DISPLAY");
    const char *socket = getenv("WAYLAND_SOCKET");
    // Checked first because libwayland, given no name at all, would try wayland-0.
    if ((name == nullptr || *name == 0) && (socket == nullptr || *socket == 0))
        return WaylandAnswer::NotSet;
    WaylandDisplay = wl_display_connect(nullptr);
    if (WaylandDisplay == nullptr)
        return WaylandAnswer::Unreachable;
    Registry = wl_display_get_registry(WaylandDisplay);
    wl_registry_add_listener(Registry, &RegistryListener, nullptr);
    // OnGlobal runs inside this call, so Globals is filled once it returns.
    if (wl_display_roundtrip(WaylandDisplay) < 0) {
        DisconnectWayland();
        return WaylandAnswer::Unreachable;
    }
    return WaylandAnswer::Connected;
}

void DisconnectWayland() {
    wl_display_disconnect(WaylandDisplay);
    WaylandDisplay = nullptr;
}

void *BindGlobal(const wl_interface *interface, uint32_t lowest, uint32_t highest) {
    const Global *global = Find(interface->name);
    if (global == nullptr || global->version < lowest)
        return nullptr;
    // With highest 3, an offered version 5 is bound at 3 and an offered 2 at 2.
    return wl_registry_bind(Registry, global->name, interface,
                            global->version < highest ? global->version : highest);
}

bool OffersGlobal(const char *interface) { return Find(interface) != nullptr; }

uint32_t OfferedVersion(const char *interface) {
    const Global *global = Find(interface);
    return global != nullptr ? global->version : 0;
}

void LostWayland() { Fatal("lost the connection to the Wayland compositor"); }

void WaylandRoundtrip() {
    if (wl_display_roundtrip(WaylandDisplay) < 0)
        LostWayland();
}

bool TakeWaylandPending() {
    wl_display *display = WaylandDisplay;
    // Preparing fails while events wait in the queue, so those are dispatched first. Once it
    // succeeds, each path must end it with a read or a cancel.
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return false;
    // EAGAIN means that the socket cannot take more now, not that the connection is lost.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    struct pollfd ready = {wl_display_get_fd(display), POLLIN, 0};
    if (poll(&ready, 1, 0) > 0) {
        if (wl_display_read_events(display) < 0)
            return false;
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display) >= 0;
}

BOOL EnumListInHand(size_t count, size_t (*at)(size_t n), bool (*closed)(size_t index),
                    WNDENUMPROC callback, LPARAM value) {
    bool listening = true;
    for (size_t n = 0; n < count; n++) {
        // Polls at n = 0, 64, 128 and so on, not for each window; after a failure the walk goes on
        // with the closes already known.
        if (n % 64 == 0 && listening)
            listening = TakeWaylandPending();
        size_t index = at(n);
        if (closed(index))
            continue;
        // Adding one keeps index 0 from becoming a null handle.
        if (!callback(reinterpret_cast<HWND>(static_cast<uintptr_t>(index + 1)), value))
            break;
    }
    return TRUE;
}

void KeepTitle(std::string &kept, const char *title) {
    size_t length = strlen(title);
    bool full;
    kept.resize(2 * length);  // each byte is at most two of UTF-8
    // With that much room full stays false, and this resize trims the string to the bytes written.
    kept.resize(Utf8OrLatin1(title, length, false, kept.data(), kept.size(), &full));
}
