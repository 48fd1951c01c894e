// The user32 calls over the standard toplevel list,
// ext_foreign_toplevel_list_v1 (toplevel_walk.h).

#include "platform/desktops/wayland/standard_list.h"
#include "ext-foreign-toplevel-list-v1-client-protocol.h"
#include "platform/desktops/wayland/toplevel_walk.h"
#include "platform/desktops/wayland/wayland_connection.h"

namespace {

const ext_foreign_toplevel_handle_v1_listener HandleListener = {
    .closed = OnToplevelClosed,
    .done = OnToplevelDone,
    .title = OnToplevelTitle,
    .app_id = Ignore,
    .identifier = Ignore,
};

void OnToplevel(void *, ext_foreign_toplevel_list_v1 *, ext_foreign_toplevel_handle_v1 *handle) {
    void *toplevel = AddToplevel();
    if (toplevel != nullptr)
        ext_foreign_toplevel_handle_v1_add_listener(handle, &HandleListener, toplevel);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(handle));
}

const ext_foreign_toplevel_list_v1_listener ListListener = {OnToplevel, OnToplevelsFinished};

} // namespace

const Desktop *ConnectStandardList() {
    auto *list = static_cast<ext_foreign_toplevel_list_v1 *>(
        BindGlobal(&ext_foreign_toplevel_list_v1_interface, 1, 1));
    if (list == nullptr)
        return nullptr;
    ext_foreign_toplevel_list_v1_add_listener(list, &ListListener, nullptr);
    return ToplevelDesktop();
}
