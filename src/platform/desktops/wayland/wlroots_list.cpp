// The user32 calls over wlroots' toplevel list, zwlr_foreign_toplevel_manager_v1
// (toplevel_walk.h), whose state says which toplevels are active.

#include "platform/desktops/wayland/wlroots_list.h"
#include "platform/desktops/wayland/toplevel_walk.h"
#include "platform/desktops/wayland/wayland_connection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

// Version 1 has all that is read; 3's parent event is one event in five.
constexpr uint32_t ManagerVersion = 1;

// cppcheck-suppress constParameterCallback ; the protocol's listener type fixes it
void OnState(void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *state) {
    bool active = false;
    const auto *values = static_cast<const uint32_t *>(state->data);
    for (size_t n = 0; n < state->size / sizeof *values; n++)
        active = active || values[n] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    ToplevelActive(data, active);
}

const zwlr_foreign_toplevel_handle_v1_listener HandleListener = {
    .title = OnToplevelTitle,
    .app_id = Ignore,
    .output_enter = Ignore,
    .output_leave = Ignore,
    .state = OnState,
    .done = OnToplevelDone,
    .closed = OnToplevelClosed,
    .parent = Ignore,
};

void OnToplevel(void *, zwlr_foreign_toplevel_manager_v1 *,
                zwlr_foreign_toplevel_handle_v1 *handle) {
    void *toplevel = AddToplevel();
    if (toplevel != nullptr)
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &HandleListener, toplevel);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(handle));
}

const zwlr_foreign_toplevel_manager_v1_listener ManagerListener = {OnToplevel,
                                                                    OnToplevelsFinished};

} // namespace

const Desktop *ConnectWlrootsList() {
    auto *manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        BindGlobal(&zwlr_foreign_toplevel_manager_v1_interface, 1, ManagerVersion));
    if (manager == nullptr)
        return nullptr;
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &ManagerListener, nullptr);
    return ToplevelDesktop();
}
