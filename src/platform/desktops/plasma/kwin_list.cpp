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
//
// Only the windows announced by the time the list is complete (the
// stacking order's done, or the first round trip) are kept and waited
// for, so that windows made meanwhile cannot keep the listing going; at
// most MaxWaylandObjects windows and stacking entries are kept, and no
// window named by a uuid longer than KWin's own. Where KWin has not
// described every window by the deadline, or sends more than is kept, or
// such a uuid, the windows that are complete are listed, then a message
// says why the rest are not, with exit status 1.

#include <string.h>

#include <algorithm>
#include <string>
#include <map>
#include <vector>

#include "platform/desktops/sides.h"
#include "plasma-window-management-client-protocol.h"
#include "platform/desktops/titles/title_text.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/wayland/wayland.h"
#include "platform/desktops/window_handles.h"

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
    const std::string *uuid = nullptr;  // from version 17: ByUuid's key
    std::string title;
    org_kde_plasma_window *object = nullptr;
    bool ready = false;   // initial_state has come
    bool closed = false;  // unmapped
};

org_kde_plasma_window_management *Management;
uint32_t Version;
// In the order announced, at most MaxWaylandObjects; a window's handle
// (IndexHandle) is also its listener data.
std::vector<Window> Windows;
// How many were announced by the time the list was complete: those alone
// are asked for and waited for, and any announced later are not kept.
size_t Announced;
bool Complete;

void ListComplete() {
    Announced = Windows.size();
    Complete = true;
}
// From version 17, each window's index by its uuid, for the stacking order;
// the windows point at their keys, which stay where they are as it grows,
// so that each uuid is kept once. A tree, not a hash table: that would
// link in the C++ library's table of primes, some 4 KB of the file that
// KWin reads, for at most some thousands of windows.
std::map<std::string, size_t, std::less<>> ByUuid;
// The latest stacking order, bottom first: ids before version 17; from it,
// the indices of the windows its entries name, as they come.
std::vector<uint32_t> StackingIds;
std::vector<size_t> Stacking;
bool StackingDone;
// What was sent past the bounds, and left out.
bool CappedWindows, CappedStacking;
// KWin names a window by a QUuid in braces, 38 bytes. A longer uuid is no
// KWin's: its window is left out, neither kept nor asked for by it, and
// said to be left out once the rest are listed, as a bound's are; one
// window that cannot be believed hides no other. How many were.
constexpr size_t UuidBytes = 38;
size_t Unbelieved;

bool Believed(const char *uuid) { return strnlen(uuid, UuidBytes + 1) <= UuidBytes; }
// The indices of the windows in the order listed.
std::vector<size_t> Order;

// Whether one more window (or entry) is past the bound: the waits then end.
bool PastBound(size_t kept, bool &capped) {
    if (kept < MaxWaylandObjects)
        return false;
    capped = true;
    StopWaylandWaits();
    return true;
}

// cppcheck-suppress constParameterPointer ; it is the listeners' void *, and const here
// would only move the finding to each of them
Window &Of(void *data) { return Windows[HandleIndex(data)]; }

void OnTitle(void *data, org_kde_plasma_window *, const char *title) {
    KeepTitle(Of(data).title, title, KeptTitleBytes);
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
    if (Version < StackingVersion && !Complete && !PastBound(Windows.size(), CappedWindows))
        Windows.push_back({id, nullptr, std::string(), nullptr, false, false});
}
void OnWindowWithUuid(void *, org_kde_plasma_window_management *, uint32_t id, const char *uuid) {
    if (Version < StackingVersion || Complete ||
        PastBound(Windows.size() + Unbelieved, CappedWindows))
        return;
    if (!Believed(uuid)) {
        Unbelieved++;
        return;
    }
    auto key = ByUuid.emplace(uuid, Windows.size()).first;
    Windows.push_back({id, &key->first, std::string(), nullptr, false, false});
}
// One message, so at most 1,024 ids.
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

// The windows come before the order that names them; an entry that names
// none is not kept.
void OnStackedWindow(void *, org_kde_plasma_stacking_order *, const char *uuid) {
    auto found = Believed(uuid) ? ByUuid.find(uuid) : ByUuid.end();
    if (found != ByUuid.end() && !PastBound(Stacking.size(), CappedStacking))
        Stacking.push_back(found->second);
}
// The compositor destroys the object with this event.
void OnStackingDone(void *, org_kde_plasma_stacking_order *stacking) {
    StackingDone = true;
    ListComplete();
    org_kde_plasma_stacking_order_destroy(stacking);
}

const org_kde_plasma_stacking_order_listener StackingListener = {OnStackedWindow, OnStackingDone};

org_kde_plasma_window *Ask(const Window &window) {
    if (Version >= StackingVersion)
        return org_kde_plasma_window_management_get_window_by_uuid(Management, window.uuid->c_str());
    return org_kde_plasma_window_management_get_window(Management, window.id);
}

// Asks for the windows announced, and waits until every one has described
// itself; false where the round trips were cut short first.
// Each round trip asks for at most a batch: the descriptions of 1,000
// windows come to some 220 KB, more than a socket holds, and a compositor
// drops a client whose events it cannot write.
bool DescribeWindows() {
    constexpr size_t Batch = 256;
    for (;;) {
        bool waiting = false;
        size_t asked = 0;
        for (size_t i = 0; i < Announced; i++) {
            Window &window = Windows[i];
            if (window.object == nullptr && asked < Batch) {
                window.object = Ask(window);
                org_kde_plasma_window_add_listener(window.object, &WindowListener, IndexHandle(i));
                asked++;
            }
            waiting = waiting || !(window.ready || window.closed);
        }
        if (!waiting)
            return true;
        // A batch asked for is answered in a round trip; the rest of one
        // comes as it will.
        if (!(asked != 0 ? WaylandRoundtrip() : WaylandWait()))
            return false;
    }
}

// Topmost first by the stacking order (indices, bottom first), then the
// windows it does not name, of those announced.
void PutInOrder(const std::vector<size_t> &stacking) {
    std::vector<bool> placed(Announced);
    Order.clear();
    for (auto each = stacking.rbegin(); each != stacking.rend(); ++each) {
        if (*each < Announced && !placed[*each]) {
            placed[*each] = true;
            Order.push_back(*each);
        }
    }
    for (size_t i = 0; i < Announced; i++)
        if (!placed[i])
            Order.push_back(i);  // cppcheck-suppress useStlAlgorithm ; indices, not elements, are kept
}

// The indices of the windows that the ids name, in their order.
std::vector<size_t> IdsAsIndices() {
    std::map<uint32_t, size_t> byId;
    for (size_t i = 0; i < Windows.size(); i++)
        byId.emplace(Windows[i].id, i);
    std::vector<size_t> indices;
    for (uint32_t id : StackingIds) {
        auto found = byId.find(id);
        if (found != byId.end())
            indices.push_back(found->second);
    }
    return indices;
}

// A list cut short is listed as far as it is complete, then said to be
// cut, as one cut by a lost connection is.
BOOL PlasmaEnumWindows(WNDENUMPROC callback, LPARAM value) {
    bool answered;
    if (Version >= StackingVersion) {
        // The windows announced on binding, and the order, in one round trip.
        auto *stacking = org_kde_plasma_window_management_get_stacking_order(Management);
        org_kde_plasma_stacking_order_add_listener(stacking, &StackingListener, nullptr);
        do
            answered = WaylandRoundtrip();
        while (answered && !StackingDone);
    } else {
        // The windows and the stacking order.
        answered = WaylandRoundtrip(ListComplete);
    }
    bool ordered = answered;
    if (!ordered)
        ListComplete();
    answered = answered && DescribeWindows();
    // KWin 6 answers get_window by id with a description and then at
    // once unmapped, for every window: that is no list, and must not
    // pass for an empty one.
    bool unusable = Version < StackingVersion && answered && Announced != 0 &&
                    std::all_of(Windows.begin(),
                                Windows.begin() + static_cast<std::ptrdiff_t>(Announced),
                                [](const Window &w) { return w.closed; });
    if (unusable)
        Fatal(Fault::UnusableKWinList);
    PutInOrder(Version >= StackingVersion ? Stacking : IdsAsIndices());
    // A window that has not described itself is no title yet.
    EnumListInHand(
        Order.size(), [](size_t n) { return Order[n]; },
        [](size_t index) { return !Windows[index].ready || Windows[index].closed; }, callback,
        value);
    // Past a bound, or the deadline, what was missing by then is said. A
    // flood that came once the list was in hand took nothing from it.
    if (CappedWindows && !answered)
        Fatal(Fault::TooManyKWinWindows);
    if (CappedStacking && !ordered)
        Fatal(Fault::TooLongStacking);
    if (!ordered)
        Fatal(Fault::LateKWinList);
    if (!answered)
        Fatal(Fault::LateKWinWindows);
    if (Unbelieved != 0)
        Fatal(Fault::LongKWinUuids);
    return TRUE;
}

int PlasmaGetWindowTextA(HWND window, char *text, int count) {
    size_t index = HandleIndex(window);
    bool listed = index < Announced && !Windows[index].closed;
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
