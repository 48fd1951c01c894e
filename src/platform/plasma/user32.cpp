// The user32 calls over KWin's window list: org_kde_plasma_window_management,
// which KWin offers only to programs that an installed desktop file grants
// it to.
//
// There are two ways of reading the list, chosen by the version KWin
// offers; they share everything but the reading:
// - From version 17 (Plasma 6), binding brings a window_with_uuid event for
//   every window; get_stacking_order then sends one event a window, bottom
//   first, and done; each window is asked for by its uuid.
// - Before it (Plasma 5.27), binding brings a window event for every window,
//   then the stacking order as an array of ids, bottom first; each window is
//   asked for by its id.
// Either way each window then sends its properties and initial_state, 256
// windows a round trip. EnumWindows lists the windows topmost first, then
// any the stacking order does not name, in the order they were announced;
// native and XWayland windows alike. A window unmapped by the time its turn
// comes is skipped. A compositor lost before every window has described
// itself ends the run with a message, never with a shortened list.

#include <algorithm>
#include <string>
#include <numeric>
#include <vector>

#include "desktop.h"
#include "plasma-window-management-client-protocol.h"
#include "posix.h"
#include "wayland.h"
#include "window_handles.h"

namespace {

// The stacking order came with version 11, and get_stacking_order with 17.
// Versions 12 to 16 send the stacking order as one string of uuids too, 39
// bytes a window, and KWin 5.27 drops the client once that string outgrows
// libwayland's 4 KiB message, at about 100 windows: where KWin offers no 17,
// version 11 is bound, whose ids take 4 bytes a window and fit 1,000.
// Version 17 and later send neither, and no message grows with the windows.
constexpr uint32_t OldVersion = 11;  // also the lowest of any use
constexpr uint32_t StackingVersion = 17;

struct Window {
    uint32_t id = 0;       // before version 17
    std::string uuid;      // from version 17
    std::string title;
    org_kde_plasma_window *object = nullptr;
    bool ready = false;   // initial_state has come
    bool closed = false;  // unmapped
};

org_kde_plasma_window_management *Management;
uint32_t Version;
// In the order announced; a window's handle (IndexHandle) is also its
// listener data.
std::vector<Window> Windows;
// The latest stacking order, bottom first: ids before version 17, uuids
// from it.
std::vector<uint32_t> StackingIds;
std::vector<std::string> StackingUuids;
bool StackingDone;
// The indices of the windows in the order listed.
std::vector<size_t> Order;

// cppcheck-suppress constParameterPointer ; it is the listeners' void *, and const here
// would only move the finding to each of them
Window &Of(void *data) { return Windows[HandleIndex(data)]; }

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
    .client_geometry = Ignore,
};

void OnWindow(void *, org_kde_plasma_window_management *, uint32_t id) {
    if (Version < StackingVersion)
        Windows.push_back({id, std::string(), std::string(), nullptr, false, false});
}
void OnWindowWithUuid(void *, org_kde_plasma_window_management *, uint32_t id, const char *uuid) {
    if (Version >= StackingVersion)
        Windows.push_back({id, uuid, std::string(), nullptr, false, false});
}
// cppcheck-suppress constParameterCallback ; the protocol's listener type fixes it
void OnStackingOrder(void *, org_kde_plasma_window_management *, wl_array *ids) {
    const auto *first = static_cast<const uint32_t *>(ids->data);
    size_t count = ids->size / sizeof *first;
    StackingIds.assign(first, first + count);
}

const org_kde_plasma_window_management_listener ManagementListener = {
    .show_desktop_changed = Ignore,
    .window = OnWindow,
    .stacking_order_changed = OnStackingOrder,
    .stacking_order_uuid_changed = Ignore,  // the ids say the same in less
    .window_with_uuid = OnWindowWithUuid,
    .stacking_order_changed_2 = Ignore,     // the order is asked for once
};

void OnStackedWindow(void *, org_kde_plasma_stacking_order *, const char *uuid) {
    StackingUuids.emplace_back(uuid);
}
// The compositor destroys the object with this event.
void OnStackingDone(void *, org_kde_plasma_stacking_order *stacking) {
    StackingDone = true;
    org_kde_plasma_stacking_order_destroy(stacking);
}

const org_kde_plasma_stacking_order_listener StackingListener = {OnStackedWindow, OnStackingDone};

org_kde_plasma_window *Ask(const Window &window) {
    if (Version >= StackingVersion)
        return org_kde_plasma_window_management_get_window_by_uuid(Management, window.uuid.c_str());
    return org_kde_plasma_window_management_get_window(Management, window.id);
}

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
                window.object = Ask(window);
                org_kde_plasma_window_add_listener(window.object, &WindowListener, IndexHandle(i));
                asked++;
            }
            waiting = waiting || !(window.ready || window.closed);
        }
        if (!waiting)
            return;
        WaylandRoundtrip();
    }
}

// The windows' indices sorted by key, then by index: one sort for both
// keys (a hash table would link in the C++ library's table of primes and
// its hash code), searched by halves.
bool IdBefore(size_t a, size_t b) {
    return Windows[a].id != Windows[b].id ? Windows[a].id < Windows[b].id : a < b;
}
bool UuidBefore(size_t a, size_t b) {
    int order = Windows[a].uuid.compare(Windows[b].uuid);
    return order != 0 ? order < 0 : a < b;
}

// Topmost first by the stacking order, then the windows it does not name.
// Of windows with one key, the first announced is placed.
template <typename Key>
void PutInOrder(const std::vector<Key> &stacking, Key Window::*key, bool (*before)(size_t, size_t)) {
    std::vector<size_t> byKey(Windows.size());
    std::iota(byKey.begin(), byKey.end(), size_t{0});
    std::sort(byKey.begin(), byKey.end(), before);
    std::vector<bool> placed(Windows.size());
    Order.clear();
    for (auto each = stacking.rbegin(); each != stacking.rend(); ++each) {
        auto found = std::lower_bound(byKey.begin(), byKey.end(), *each,
                                      [key](size_t i, const Key &k) { return Windows[i].*key < k; });
        if (found != byKey.end() && Windows[*found].*key == *each && !placed[*found]) {
            placed[*found] = true;
            Order.push_back(*found);
        }
    }
    for (size_t i = 0; i < Windows.size(); i++)
        if (!placed[i])
            Order.push_back(i);  // cppcheck-suppress useStlAlgorithm ; indices, not elements, are kept
}

BOOL PlasmaEnumWindows(WNDENUMPROC callback, LPARAM value) {
    if (Version >= StackingVersion) {
        // The windows announced on binding, and the order, in one round trip.
        auto *stacking = org_kde_plasma_window_management_get_stacking_order(Management);
        org_kde_plasma_stacking_order_add_listener(stacking, &StackingListener, nullptr);
        while (!StackingDone)
            WaylandRoundtrip();
        DescribeWindows();
        PutInOrder(StackingUuids, &Window::uuid, UuidBefore);
    } else {
        WaylandRoundtrip();  // the windows and the stacking order
        DescribeWindows();
        // KWin 6 answers get_window by id with a description and then at
        // once unmapped, for every window: that is no list, and must not
        // pass for an empty one.
        bool unusable = !Windows.empty() && std::all_of(Windows.begin(), Windows.end(),
                                                        [](const Window &w) { return w.closed; });
        if (unusable)
            Fatal("KWin gave no usable window list");
        PutInOrder(StackingIds, &Window::id, IdBefore);
    }
    return EnumListInHand(
        Order.size(), [](size_t n) { return Order[n]; },
        [](size_t index) { return Windows[index].closed; }, callback, value);
}

int PlasmaGetWindowTextA(HWND window, char *text, int count) {
    size_t index = HandleIndex(window);
    bool listed = index < Windows.size() && !Windows[index].closed;
    return WindowText(text, count, listed ? &Windows[index].title : nullptr);
}

const Desktop PlasmaDesktop = {PlasmaEnumWindows, PlasmaGetWindowTextA};

} // namespace

const Desktop *ConnectPlasma(PlasmaAnswer *answer) {
    const wl_interface *interface = &org_kde_plasma_window_management_interface;
    // The newest version the build's protocol knows where KWin offers 17 or
    // later, else 11.
    uint32_t offered = OfferedVersion(interface->name);
    Version = offered >= StackingVersion ? std::min<uint32_t>(offered, interface->version) : OldVersion;
    Management = static_cast<org_kde_plasma_window_management *>(
        BindGlobal(interface, OldVersion, Version));
    if (Management == nullptr) {
        // KWin offers its own globals to every client, and the list only to
        // those it grants it to (and one older than version 11 is of no use).
        bool kwin = OffersGlobal("org_kde_plasma_virtual_desktop_management");
        *answer = kwin && offered == 0 ? PlasmaAnswer::Ungranted : PlasmaAnswer::NoList;
        return nullptr;
    }
    org_kde_plasma_window_management_add_listener(Management, &ManagementListener, nullptr);
    *answer = PlasmaAnswer::Ready;
    return &PlasmaDesktop;
}
