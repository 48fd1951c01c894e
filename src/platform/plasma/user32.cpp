// The user32 calls over KWin's window list: org_kde_plasma_window_management,
// which KWin offers only to programs that an installed desktop file grants
// it to.
//
// Binding brings a window event for every window, then the stacking order,
// bottom first. Each window is then asked for by its id and sends its
// properties, then initial_state: three round trips in all, with the
// globals, and one more for each further 256 windows. EnumWindows lists the windows topmost first, then any
// the stacking order does not name, in the order they were announced;
// native and XWayland windows alike. A window unmapped by the time its turn
// comes is skipped. A compositor lost before every window has described
// itself ends the run with a message, never with a shortened list.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop.h"
#include "plasma-window-management-client-protocol.h"
#include "posix.h"
#include "wayland.h"

namespace {

// The stacking order came with version 11. Versions 12 and later send it
// as a string of uuids too, 39 bytes a window, and KWin 5.27 drops the
// client once that string outgrows libwayland's 4 KiB message, at about
// 100 windows; the ids of version 11 take 4 bytes a window, and fit 1,000.
// So 11 is the highest version this side speaks.
constexpr uint32_t LowestVersion = 11;
constexpr uint32_t ManagementVersion = 11;

struct Window {
    uint32_t id;
    std::string title;
    org_kde_plasma_window *object;
    bool ready;   // initial_state has come
    bool closed;  // unmapped
};

org_kde_plasma_window_management *Management;
// In the order announced; a window handle is the index plus one.
std::vector<Window> Windows;
// The latest stacking order: window ids, bottom first.
std::vector<uint32_t> Stacking;
// The indices of the windows in the order listed.
std::vector<size_t> Order;

template <typename... Args>
void Ignore(Args...) {}

Window &Of(void *data) { return Windows[reinterpret_cast<uintptr_t>(data) - 1]; }

void OnTitle(void *data, org_kde_plasma_window *, const char *title) {
    KeepTitle(Of(data).title, title);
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

void OnWindow(void *, org_kde_plasma_window_management *, uint32_t id) {
    Windows.push_back({id, std::string(), nullptr, false, false});
}
void OnStackingOrder(void *, org_kde_plasma_window_management *, wl_array *ids) {
    const auto *first = static_cast<const uint32_t *>(ids->data);
    Stacking.assign(first, first + ids->size / sizeof *first);
}

const org_kde_plasma_window_management_listener ManagementListener = {
    .show_desktop_changed = Ignore,
    .window = OnWindow,
    .stacking_order_changed = OnStackingOrder,
    .stacking_order_uuid_changed = Ignore,  // not sent at the version bound
    .window_with_uuid = Ignore,
};

// Asks for the windows not yet asked for, and waits until every one has
// described itself; windows announced meanwhile are asked for in turn.
// Each round trip asks for at most a batch: the descriptions of 1,000
// windows come to some 220 KB, more than a socket holds, and a compositor
// drops a client whose events it cannot write.
void DescribeWindows() {
    constexpr size_t Batch = 256;
    for (;;) {
        bool waiting = false;
        size_t asked = 0;
        for (size_t i = 0; i < Windows.size(); i++) {
            Window &window = Windows[i];
            if (window.object == nullptr && asked < Batch) {
                window.object = org_kde_plasma_window_management_get_window(Management, window.id);
                org_kde_plasma_window_add_listener(
                    window.object, &WindowListener, reinterpret_cast<void *>(static_cast<uintptr_t>(i + 1)));
                asked++;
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
    std::unordered_map<uint32_t, size_t> byId;
    for (size_t i = 0; i < Windows.size(); i++)
        byId.emplace(Windows[i].id, i);
    std::vector<bool> placed(Windows.size());
    Order.clear();
    for (auto id = Stacking.rbegin(); id != Stacking.rend(); ++id) {
        auto found = byId.find(*id);
        if (found != byId.end() && !placed[found->second]) {
            placed[found->second] = true;
            Order.push_back(found->second);
        }
    }
    for (size_t i = 0; i < Windows.size(); i++)
        if (!placed[i])
            Order.push_back(i);
}

BOOL PlasmaEnumWindows(WNDENUMPROC callback, LPARAM value) {
    WaylandRoundtrip();  // the windows and the stacking order
    DescribeWindows();
    PutInOrder();
    return EnumListInHand(
        Order.size(), [](size_t n) { return Order[n]; },
        [](size_t index) { return Windows[index].closed; }, callback, value);
}

int PlasmaGetWindowTextA(HWND window, char *text, int count) {
    size_t index = reinterpret_cast<uintptr_t>(window);
    bool listed = index > 0 && index <= Windows.size() && !Windows[index - 1].closed;
    return WindowText(text, count, listed ? &Windows[index - 1].title : nullptr);
}

const Desktop PlasmaDesktop = {PlasmaEnumWindows, PlasmaGetWindowTextA};

} // namespace

const Desktop *ConnectPlasma(PlasmaAnswer *answer) {
    Management = static_cast<org_kde_plasma_window_management *>(BindGlobal(
        &org_kde_plasma_window_management_interface, LowestVersion, ManagementVersion));
    if (Management == nullptr) {
        // KWin offers its own globals to every client, and the list only to
        // those it grants it to (and one older than version 11 is of no use).
        bool kwin = OffersGlobal("org_kde_plasma_virtual_desktop_management");
        bool offered = OffersGlobal(org_kde_plasma_window_management_interface.name);
        *answer = kwin && !offered ? PlasmaAnswer::Ungranted : PlasmaAnswer::NoList;
        return nullptr;
    }
    org_kde_plasma_window_management_add_listener(Management, &ManagementListener, nullptr);
    *answer = PlasmaAnswer::Ready;
    return &PlasmaDesktop;
}
