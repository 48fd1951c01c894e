// The user32 calls over KWin's window list: org_kde_plasma_window_management,
// which KWin offers only to programs that an installed desktop file grants
// it to.
//
// Binding brings window_with_uuid for every window, then the stacking
// order as uuids, bottom first. Each window is then asked for by its uuid
// and sends its properties, then initial_state: three round trips in all,
// with the globals. EnumWindows lists the windows topmost first, then any
// the stacking order does not name, in the order they were announced;
// native and XWayland windows alike. A window unmapped by the time its turn
// comes is skipped. A compositor lost before every window has described
// itself ends the run with a message, never with a shortened list.
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop.h"
#include "plasma-window-management-client-protocol.h"
#include "posix.h"
#include "utf8.h"
#include "wayland.h"

namespace {

// window_with_uuid came with version 13; 16 is the highest this side
// speaks, that of the protocol it is built from.
constexpr uint32_t LowestVersion = 13;
constexpr uint32_t ManagementVersion = 16;

struct Window {
    std::string uuid;
    std::string title;
    org_kde_plasma_window *object;
    bool ready;   // initial_state has come
    bool closed;  // unmapped
};

org_kde_plasma_window_management *Management;
// In the order announced; a window handle is the index plus one.
std::vector<Window> Windows;
// The latest stacking order: uuids separated by ';', bottom first.
std::string Stacking;
// The indices of the windows in the order listed.
std::vector<size_t> Order;

template <typename... Args>
void Ignore(Args...) {}

Window &Of(void *data) { return Windows[reinterpret_cast<uintptr_t>(data) - 1]; }

void OnTitle(void *data, org_kde_plasma_window *, const char *title) {
    std::string &kept = Of(data).title;
    size_t length = strlen(title);
    bool full;
    kept.resize(2 * length);
    kept.resize(Utf8OrLatin1(title, length, false, kept.data(), kept.size(), &full));
}
void OnUnmapped(void *data, org_kde_plasma_window *) { Of(data).closed = true; }
void OnInitialState(void *data, org_kde_plasma_window *) { Of(data).ready = true; }

const org_kde_plasma_window_listener WindowListener = {
    .title_changed = OnTitle,
    .app_id_changed = Ignore,
    .state_changed = Ignore,
    .virtual_desktop_changed = Ignore,
    .themed_icon_name_changed = Ignore,
    .unmapped = OnUnmapped,
    .initial_state = OnInitialState,
    .parent_window = Ignore,
    .geometry = Ignore,
    .icon_changed = Ignore,
    .pid_changed = Ignore,
    .virtual_desktop_entered = Ignore,
    .virtual_desktop_left = Ignore,
    .application_menu = Ignore,
    .activity_entered = Ignore,
    .activity_left = Ignore,
    .resource_name_changed = Ignore,
};

void OnWindowWithUuid(void *, org_kde_plasma_window_management *, uint32_t, const char *uuid) {
    Windows.push_back({uuid, std::string(), nullptr, false, false});
}
void OnStackingOrder(void *, org_kde_plasma_window_management *, const char *uuids) {
    Stacking = uuids;
}

const org_kde_plasma_window_management_listener ManagementListener = {
    .show_desktop_changed = Ignore,
    .window = Ignore,  // the same window's window_with_uuid follows
    .stacking_order_changed = Ignore,
    .stacking_order_uuid_changed = OnStackingOrder,
    .window_with_uuid = OnWindowWithUuid,
};

// Asks for the windows not yet asked for, and waits until every one has
// described itself; windows announced meanwhile are asked for in turn.
void DescribeWindows() {
    for (;;) {
        bool waiting = false;
        for (size_t i = 0; i < Windows.size(); i++) {
            Window &window = Windows[i];
            if (window.object == nullptr) {
                window.object =
                    org_kde_plasma_window_management_get_window_by_uuid(Management, window.uuid.c_str());
                org_kde_plasma_window_add_listener(
                    window.object, &WindowListener, reinterpret_cast<void *>(static_cast<uintptr_t>(i + 1)));
            }
            waiting = waiting || !(window.ready || window.closed);
        }
        if (!waiting)
            return;
        WaylandRoundtrip();
    }
}

// Topmost first by the stacking order, then the windows it does not name.
void PutInOrder() {
    std::unordered_map<std::string, size_t> byUuid;
    for (size_t i = 0; i < Windows.size(); i++)
        byUuid.emplace(Windows[i].uuid, i);
    std::vector<bool> placed(Windows.size());
    Order.clear();
    for (size_t end = Stacking.size(); end > 0;) {
        size_t start = Stacking.rfind(';', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        auto found = byUuid.find(Stacking.substr(start, end - start));
        if (found != byUuid.end() && !placed[found->second]) {
            placed[found->second] = true;
            Order.push_back(found->second);
        }
        end = start > 0 ? start - 1 : 0;
    }
    for (size_t i = 0; i < Windows.size(); i++)
        if (!placed[i])
            Order.push_back(i);
}

BOOL PlasmaEnumWindows(WNDENUMPROC callback, LPARAM value) {
    WaylandRoundtrip();  // the windows and the stacking order
    DescribeWindows();
    PutInOrder();
    // The list is in hand: a connection lost from here on only means that
    // no more closes are learnt.
    bool listening = true;
    for (size_t n = 0; n < Order.size(); n++) {
        if (n % 64 == 0 && listening)
            listening = TakeWaylandPending();
        if (Windows[Order[n]].closed)
            continue;
        if (!callback(reinterpret_cast<HWND>(static_cast<uintptr_t>(Order[n] + 1)), value))
            break;
    }
    return TRUE;
}

int PlasmaGetWindowTextA(HWND window, char *text, int count) {
    if (count <= 0)
        return 0;
    size_t index = reinterpret_cast<uintptr_t>(window);
    if (index == 0 || index > Windows.size() || Windows[index - 1].closed) {
        text[0] = 0;
        return 0;
    }
    const std::string &title = Windows[index - 1].title;
    return WindowText(text, count, title.data(), title.size());
}

const Desktop PlasmaDesktop = {PlasmaEnumWindows, PlasmaGetWindowTextA};

} // namespace

const Desktop *ConnectPlasma(PlasmaAnswer *answer) {
    Management = static_cast<org_kde_plasma_window_management *>(BindGlobal(
        &org_kde_plasma_window_management_interface, LowestVersion, ManagementVersion));
    if (Management == nullptr) {
        // KWin offers its own globals to every client, and the list only to
        // those it grants it to (and one older than version 13 is of no use).
        bool kwin = OffersGlobal("org_kde_plasma_virtual_desktop_management");
        bool offered = OffersGlobal(org_kde_plasma_window_management_interface.name);
        *answer = kwin && !offered ? PlasmaAnswer::Ungranted : PlasmaAnswer::NoList;
        return nullptr;
    }
    org_kde_plasma_window_management_add_listener(Management, &ManagementListener, nullptr);
    *answer = PlasmaAnswer::Ready;
    return &PlasmaDesktop;
}
