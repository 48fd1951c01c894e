// The user32 calls over KWin's window list, org_kde_plasma_window_management,
// granted by an installed desktop file: from version 17 (Plasma 6) by uuid
// with get_stacking_order, before it by id with the order as an array. Listed
// topmost first; only the windows announced by the list's end are waited for.

#include <string.h>

#include <algorithm>
#include <string>
#include <map>
#include <vector>

#include "platform/desktops/plasma/kwin_list.h"
#include "plasma-window-management-client-protocol.h"
#include "platform/desktops/titles/utf8_text.h"
#include "platform/desktops/titles/window_text.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/wayland/wayland_connection.h"
#include "platform/desktops/window_handles.h"

namespace {

// KWin 5.27 drops the client once versions 12 to 16's stacking order of
// uuids outgrows a 4 KiB message (about 100 windows): 11's ids fit 1,000.
constexpr uint32_t OldVersion = 11;  // also the lowest of any use
constexpr uint32_t StackingVersion = 17;

// A QUuid in braces: a window named by a longer one is left out.
constexpr size_t UuidBytes = 38;

// 1,000 descriptions are some 220 KB, more than a socket holds, and a
// compositor drops a client whose events it cannot write.
constexpr size_t WindowsPerRoundtrip = 256;

struct Window {
    uint32_t id = 0;       // before version 17
    const std::string *uuid = nullptr;  // from version 17: byUuid's key
    std::string title;
    org_kde_plasma_window *object = nullptr;
    bool ready = false;   // initial_state has come
    bool closed = false;  // unmapped
};

// Everything the listing knows: the one instance is Kwin.
struct KWinList {
    org_kde_plasma_window_management *management = nullptr;
    uint32_t version = 0;
    // At most MaxKeptObjects; a window's handle is its listener data too.
    std::vector<Window> windows;
    size_t announced = 0;  // by the list's end: the only ones asked for
    bool complete = false;
    // From version 17; the windows point at its keys. A hash table would
    // link in some 4 KB of primes.
    std::map<std::string, size_t, std::less<>> byUuid;
    // The latest stacking order, bottom first: ids before version 17.
    std::vector<uint32_t> stackingIds;
    std::vector<size_t> stacking;
    bool stackingDone = false;
    bool cappedWindows = false, cappedStacking = false;
    size_t unbelieved = 0;  // windows left out for their uuids
    std::vector<size_t> order;  // the indices in the order listed
};

KWinList Kwin;

void ListComplete(KWinList &list) {
    list.announced = list.windows.size();
    list.complete = true;
}

bool Believed(const char *uuid) { return strnlen(uuid, UuidBytes + 1) <= UuidBytes; }

bool PastBound(size_t kept, bool &capped) {
    if (kept < MaxKeptObjects)
        return false;
    capped = true;
    StopWaylandWaits();
    return true;
}

// cppcheck-suppress constParameterPointer ; it is the listeners' void *, and const here
// would only move the finding to each of them
Window &Of(void *data) { return Kwin.windows[HandleIndex(data)]; }

void OnTitle(void *data, org_kde_plasma_window *, const char *title) {
    KeepText(Of(data).title, title, KeptTitleBytes);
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
    KWinList &list = Kwin;
    if (list.version < StackingVersion && !list.complete &&
        !PastBound(list.windows.size(), list.cappedWindows))
        list.windows.push_back({id, nullptr, std::string(), nullptr, false, false});
}
void OnWindowWithUuid(void *, org_kde_plasma_window_management *, uint32_t id, const char *uuid) {
    KWinList &list = Kwin;
    if (list.version < StackingVersion || list.complete ||
        PastBound(list.windows.size() + list.unbelieved, list.cappedWindows))
        return;
    if (!Believed(uuid)) {
        list.unbelieved++;
        return;
    }
    auto key = list.byUuid.emplace(uuid, list.windows.size()).first;
    list.windows.push_back({id, &key->first, std::string(), nullptr, false, false});
}
// One message, so at most 1,024 ids.
// cppcheck-suppress constParameterCallback ; the protocol's listener type fixes it
void OnStackingOrder(void *, org_kde_plasma_window_management *, wl_array *ids) {
    const auto *first = static_cast<const uint32_t *>(ids->data);
    size_t count = ids->size / sizeof *first;
    Kwin.stackingIds.assign(first, first + count);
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
    KWinList &list = Kwin;
    auto found = Believed(uuid) ? list.byUuid.find(uuid) : list.byUuid.end();
    if (found != list.byUuid.end() && !PastBound(list.stacking.size(), list.cappedStacking))
        list.stacking.push_back(found->second);
}
// The compositor destroys the object with this event.
void OnStackingDone(void *, org_kde_plasma_stacking_order *stacking) {
    Kwin.stackingDone = true;
    ListComplete(Kwin);
    org_kde_plasma_stacking_order_destroy(stacking);
}

const org_kde_plasma_stacking_order_listener StackingListener = {OnStackedWindow, OnStackingDone};

org_kde_plasma_window *Ask(const KWinList &list, const Window &window) {
    if (list.version >= StackingVersion)
        return org_kde_plasma_window_management_get_window_by_uuid(list.management,
                                                                    window.uuid->c_str());
    return org_kde_plasma_window_management_get_window(list.management, window.id);
}

// False where the waits were cut short before every window described itself.
bool DescribeWindows(KWinList &list) {
    for (;;) {
        bool waiting = false;
        size_t asked = 0;
        for (size_t i = 0; i < list.announced; i++) {
            Window &window = list.windows[i];
            if (window.object == nullptr && asked < WindowsPerRoundtrip) {
                window.object = Ask(list, window);
                org_kde_plasma_window_add_listener(window.object, &WindowListener, IndexHandle(i));
                asked++;
            }
            waiting = waiting || !(window.ready || window.closed);
        }
        if (!waiting)
            return true;
        if (!(asked != 0 ? WaylandRoundtrip() : WaylandWait()))
            return false;
    }
}

// Topmost first, then the windows the order does not name.
void PutInOrder(KWinList &list, const std::vector<size_t> &stacking) {
    std::vector<bool> placed(list.announced);
    list.order.clear();
    for (auto each = stacking.rbegin(); each != stacking.rend(); ++each) {
        if (*each < list.announced && !placed[*each]) {
            placed[*each] = true;
            list.order.push_back(*each);
        }
    }
    for (size_t i = 0; i < list.announced; i++)
        if (!placed[i])
            list.order.push_back(i);  // cppcheck-suppress useStlAlgorithm ; indices, not elements, are kept
}

std::vector<size_t> IdsAsIndices(const KWinList &list) {
    std::map<uint32_t, size_t> byId;
    for (size_t i = 0; i < list.windows.size(); i++)
        byId.emplace(list.windows[i].id, i);
    std::vector<size_t> indices;
    for (uint32_t id : list.stackingIds) {
        auto found = byId.find(id);
        if (found != byId.end())
            indices.push_back(found->second);
    }
    return indices;
}

BOOL PlasmaEnumWindows(WNDENUMPROC callback, LPARAM value) {
    KWinList &list = Kwin;
    bool answered;
    if (list.version >= StackingVersion) {
        auto *stacking = org_kde_plasma_window_management_get_stacking_order(list.management);
        org_kde_plasma_stacking_order_add_listener(stacking, &StackingListener, nullptr);
        do
            answered = WaylandRoundtrip();
        while (answered && !list.stackingDone);
    } else {
        answered = WaylandRoundtrip([] { ListComplete(Kwin); });
    }
    bool ordered = answered;
    if (!ordered)
        ListComplete(list);
    answered = answered && DescribeWindows(list);
    // KWin 6 answers get_window by id with a description and at once
    // unmapped, for every window: no list, and no empty one either.
    bool unusable = list.version < StackingVersion && answered && list.announced != 0 &&
                    std::all_of(list.windows.begin(),
                                list.windows.begin() + static_cast<std::ptrdiff_t>(list.announced),
                                [](const Window &w) { return w.closed; });
    if (unusable)
        Fatal(Fault::UnusableKWinList);
    PutInOrder(list, list.version >= StackingVersion ? list.stacking : IdsAsIndices(list));
    EnumListInHand(  // a window that has not described itself has no title yet
        list.order.size(), [](size_t n) { return Kwin.order[n]; },
        [](size_t index) { return !Kwin.windows[index].ready || Kwin.windows[index].closed; },
        callback, value);
    if (list.cappedWindows && !answered)
        Fatal(Fault::TooManyKWinWindows);
    if (list.cappedStacking && !ordered)
        Fatal(Fault::TooLongStacking);
    if (!ordered)
        Fatal(Fault::LateKWinList);
    if (!answered)
        Fatal(Fault::LateKWinWindows);
    if (list.unbelieved != 0)
        Fatal(Fault::LongKWinUuids);
    return TRUE;
}

int PlasmaGetWindowTextA(HWND window, char *text, int count) {
    const KWinList &list = Kwin;
    size_t index = HandleIndex(window);
    bool listed = index < list.announced && !list.windows[index].closed;
    return WindowText(text, count, listed ? &list.windows[index].title : nullptr);
}

const Desktop PlasmaDesktop = {PlasmaEnumWindows, PlasmaGetWindowTextA};

} // namespace

const Desktop *ConnectPlasma(PlasmaAnswer *answer) {
    KWinList &list = Kwin;
    const wl_interface *interface = &org_kde_plasma_window_management_interface;
    uint32_t offered = OfferedVersion(interface->name);
    list.version =
        offered >= StackingVersion ? std::min<uint32_t>(offered, interface->version) : OldVersion;
    list.management = static_cast<org_kde_plasma_window_management *>(
        BindGlobal(interface, OldVersion, list.version));
    if (list.management == nullptr) {
        // KWin offers its other globals to all, the list only to those granted it.
        bool kwin = OffersGlobal("org_kde_plasma_virtual_desktop_management");
        *answer = kwin && offered == 0 ? PlasmaAnswer::Ungranted : PlasmaAnswer::NoList;
        return nullptr;
    }
    org_kde_plasma_window_management_add_listener(list.management, &ManagementListener, nullptr);
    *answer = PlasmaAnswer::Ready;
    return &PlasmaDesktop;
}
