// The user32 calls over the toplevel list of wlroots compositors and
// others: zwlr_foreign_toplevel_manager_v1.
//
// The manager announces each toplevel as a handle, then sends the
// handle's title, its other state, and done. EnumWindows collects every
// handle announced until each has sent done, and visits them in the order
// they were announced; a handle closed by the time its turn comes is
// skipped. A compositor that drops the connection before every toplevel
// has described itself ends the run with a message, never with a
// shortened list.

#include <algorithm>
#include <string>
#include <vector>

#include "desktop.h"
#include "posix.h"
#include "wayland.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

// The manager versions this side speaks; 3 adds only the parent event.
constexpr uint32_t ManagerVersion = 3;

struct Toplevel {
    std::string title;
    bool done;
    bool closed;
};

// In the order announced; a window handle is the index plus one.
std::vector<Toplevel> Toplevels;
bool Finished;

Toplevel &Of(void *data) { return Toplevels[reinterpret_cast<uintptr_t>(data) - 1]; }

void OnTitle(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *title) {
    KeepTitle(Of(data).title, title);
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

bool AllDone() {
    return std::all_of(Toplevels.begin(), Toplevels.end(),
                       [](const Toplevel &toplevel) { return toplevel.done || toplevel.closed; });
}

BOOL WlrootsEnumWindows(WNDENUMPROC callback, LPARAM value) {
    // The toplevels announced on binding came in with it; each further
    // round trip brings the done of those still describing themselves.
    while (!AllDone())
        WaylandRoundtrip();
    return EnumListInHand(
        Toplevels.size(), [](size_t n) { return n; },
        [](size_t index) { return Toplevels[index].closed; }, callback, value);
}

int WlrootsGetWindowTextA(HWND window, char *text, int count) {
    size_t index = reinterpret_cast<uintptr_t>(window);
    bool listed = index > 0 && index <= Toplevels.size() && !Toplevels[index - 1].closed;
    return WindowText(text, count, listed ? &Toplevels[index - 1].title : nullptr);
}

const Desktop WlrootsDesktop = {WlrootsEnumWindows, WlrootsGetWindowTextA};

} // namespace

const Desktop *ConnectWlroots() {
    auto *manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        BindGlobal(&zwlr_foreign_toplevel_manager_v1_interface, 1, ManagerVersion));
    if (manager == nullptr)
        return nullptr;
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &ManagerListener, nullptr);
    // Binding brings the toplevels, or finished where the compositor
    // refuses this client the list.
    WaylandRoundtrip();
    if (Finished) {
        Toplevels.clear();
        return nullptr;
    }
    return &WlrootsDesktop;
}
