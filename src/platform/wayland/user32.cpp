// The user32 calls over Wayland, through libwayland-client: the toplevels
// that the compositor lists with zwlr_foreign_toplevel_manager_v1.
//
// The manager announces each toplevel as a handle, then sends the
// handle's title, its other state, and done. EnumWindows collects every
// handle announced until each has sent done, and visits them in the order
// they were announced; a handle closed by the time its turn comes is
// skipped. Titles are UTF-8, cut like X11 titles and shown to a terminal
// the same way. A compositor that drops the connection before every
// toplevel has described itself ends the run with a message, never with a
// shortened list.
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop.h"
#include "posix.h"
#include "utf8.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

// The manager versions this side speaks; 3 adds only the parent event.
constexpr uint32_t ManagerVersion = 3;

struct Toplevel {
    std::string title;
    bool done;
    bool closed;
};

wl_display *Display;
wl_registry *Registry;
zwlr_foreign_toplevel_manager_v1 *Manager;
// In the order announced; a window handle is the index plus one.
std::vector<Toplevel> Toplevels;
bool Finished;

[[noreturn]] void Lost() { Fatal("lost the connection to the Wayland compositor"); }

Toplevel &Of(void *data) { return Toplevels[reinterpret_cast<uintptr_t>(data) - 1]; }

// The protocol's titles are UTF-8, but a compositor may pass on the bytes
// of an X client's Latin-1 WM_NAME as they are (sway 1.7 does): bytes that
// are not UTF-8 are read as ISO 8859-1, as X11 defines such titles.
void OnTitle(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *title) {
    std::string &kept = Of(data).title;
    size_t length = strlen(title);
    bool full;
    kept.resize(2 * length);
    kept.resize(Utf8OrLatin1(title, length, false, kept.data(), kept.size(), &full));
}
void OnAppId(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
void OnOutput(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
void OnState(void *, zwlr_foreign_toplevel_handle_v1 *, wl_array *) {}
void OnDone(void *data, zwlr_foreign_toplevel_handle_v1 *) { Of(data).done = true; }
void OnClosed(void *data, zwlr_foreign_toplevel_handle_v1 *) { Of(data).closed = true; }
void OnParent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}

const zwlr_foreign_toplevel_handle_v1_listener HandleListener = {
    OnTitle, OnAppId, OnOutput, OnOutput, OnState, OnDone, OnClosed, OnParent,
};

void OnToplevel(void *, zwlr_foreign_toplevel_manager_v1 *,
                zwlr_foreign_toplevel_handle_v1 *handle) {
    Toplevels.push_back({std::string(), false, false});
    // The handle's events find their toplevel by its place, which stays
    // valid as the list grows.
    zwlr_foreign_toplevel_handle_v1_add_listener(
        handle, &HandleListener, reinterpret_cast<void *>(static_cast<uintptr_t>(Toplevels.size())));
}
// The compositor refused the list, or ended it.
void OnFinished(void *, zwlr_foreign_toplevel_manager_v1 *) { Finished = true; }

const zwlr_foreign_toplevel_manager_v1_listener ManagerListener = {OnToplevel, OnFinished};

void OnGlobal(void *, wl_registry *registry, uint32_t name, const char *interface,
              uint32_t version) {
    if (Manager != nullptr || strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return;
    Manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                         version < ManagerVersion ? version : ManagerVersion));
    zwlr_foreign_toplevel_manager_v1_add_listener(Manager, &ManagerListener, nullptr);
}
void OnGlobalRemove(void *, wl_registry *, uint32_t) {}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

void Roundtrip() {
    if (wl_display_roundtrip(Display) < 0)
        Lost();
}

bool AllDone() {
    return std::all_of(Toplevels.begin(), Toplevels.end(),
                       [](const Toplevel &toplevel) { return toplevel.done || toplevel.closed; });
}

// Takes in whatever the compositor has sent by now, without waiting, so
// that a toplevel closed during the listing is seen as closed. Returns
// false when the connection is gone.
bool TakePending() {
    while (wl_display_prepare_read(Display) != 0)
        if (wl_display_dispatch_pending(Display) < 0)
            return false;
    if (wl_display_flush(Display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(Display);
        return false;
    }
    struct pollfd ready = {wl_display_get_fd(Display), POLLIN, 0};
    if (poll(&ready, 1, 0) > 0) {
        if (wl_display_read_events(Display) < 0)
            return false;
    } else {
        wl_display_cancel_read(Display);
    }
    return wl_display_dispatch_pending(Display) >= 0;
}

BOOL WaylandEnumWindows(WNDENUMPROC callback, LPARAM value) {
    // The toplevels announced on binding came with the connection; each
    // further round trip brings the done of those still describing
    // themselves.
    while (!AllDone())
        Roundtrip();
    // The list is in hand: a connection lost from here on only means that
    // no more closes are learnt.
    bool listening = true;
    for (size_t i = 0; i < Toplevels.size(); i++) {
        if (i % 64 == 0 && listening)
            listening = TakePending();
        if (Toplevels[i].closed)
            continue;
        if (!callback(reinterpret_cast<HWND>(static_cast<uintptr_t>(i + 1)), value))
            break;
    }
    return TRUE;
}

int WaylandGetWindowTextA(HWND window, char *text, int count) {
    if (count <= 0)
        return 0;
    size_t index = reinterpret_cast<uintptr_t>(window);
    if (index == 0 || index > Toplevels.size() || Toplevels[index - 1].closed) {
        text[0] = 0;
        return 0;
    }
    const std::string &title = Toplevels[index - 1].title;
    int length = CopyTitle(text, count, title.data(), title.size());
    if (OutputIsTerminal())
        ShowPrintable(text, static_cast<size_t>(length));
    return length;
}

const Desktop WaylandDesktop = {WaylandEnumWindows, WaylandGetWindowTextA};

} // namespace

const Desktop *ConnectWayland(WaylandAnswer *answer) {
    // libwayland takes a connection handed over in WAYLAND_SOCKET before
    // the one WAYLAND_DISPLAY names.
    const char *name = getenv("WAYLAND_DISPLAY");
    const char *socket = getenv("WAYLAND_SOCKET");
    if ((name == nullptr || *name == 0) && (socket == nullptr || *socket == 0)) {
        *answer = WaylandAnswer::NotSet;
        return nullptr;
    }
    Display = wl_display_connect(nullptr);
    if (Display == nullptr) {
        *answer = WaylandAnswer::Unreachable;
        return nullptr;
    }
    Registry = wl_display_get_registry(Display);
    wl_registry_add_listener(Registry, &RegistryListener, nullptr);
    if (wl_display_roundtrip(Display) < 0) {
        wl_display_disconnect(Display);
        *answer = WaylandAnswer::Unreachable;
        return nullptr;
    }
    // Binding brings the toplevels, or finished where the compositor
    // refuses this client the list.
    if (Manager != nullptr)
        Roundtrip();
    if (Manager == nullptr || Finished) {
        wl_display_disconnect(Display);
        Toplevels.clear();
        *answer = WaylandAnswer::NoList;
        return nullptr;
    }
    *answer = WaylandAnswer::Ready;
    return &WaylandDesktop;
}
