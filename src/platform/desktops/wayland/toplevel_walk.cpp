#include "platform/desktops/wayland/toplevel_walk.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

#include "platform/desktops/titles/utf8_text.h"
#include "platform/desktops/titles/window_text.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/wayland/wayland_connection.h"
#include "platform/desktops/window_handles.h"

namespace {

struct Toplevel {
    std::string title;
    bool done = false;
    bool closed = false;
    bool active = false;  // as of its last done, and as its state says since
    bool activating = false;
};

// Everything the walk knows, across both lists: the one instance is Walk.
struct ToplevelWalk {
    // At most MaxKeptObjects; an index's handle is its listener data too.
    std::vector<Toplevel> toplevels;
    size_t announced = 0;  // kept or not: past the bound nothing more is read
    bool capped = false;   // some were announced past the bound
    bool finished = false;
    bool answered = false;  // binding's round trip came in time
    // The toplevels listed: a list that sent finished leaves its handles,
    // which may still send events, before first; those made after last do
    // not keep the listing going.
    size_t first = 0;
    size_t last = 0;
    // Settled once the list is in hand: a moving focus skips or repeats none.
    std::vector<size_t> order;
};

constinit ToplevelWalk Walk;

// cppcheck-suppress constParameterPointer ; it is the listeners' void *, and const here
// would only move the finding to each of them
Toplevel &Of(void *data) { return Walk.toplevels[HandleIndex(data)]; }

bool Complete(const Toplevel &toplevel) { return toplevel.done || toplevel.closed; }

bool AllDone(const ToplevelWalk &walk) {
    return std::all_of(walk.toplevels.begin() + static_cast<std::ptrdiff_t>(walk.first),
                       walk.toplevels.begin() + static_cast<std::ptrdiff_t>(walk.last), Complete);
}

void SettleOrder(ToplevelWalk &walk) {
    walk.order.resize(walk.last - walk.first);
    std::iota(walk.order.begin(), walk.order.end(), walk.first);
    std::stable_partition(walk.order.begin(), walk.order.end(),
                          [](size_t index) { return Walk.toplevels[index].active; });
}

// A list cut short is listed as far as it is complete, then said to be cut.
BOOL ToplevelEnumWindows(WNDENUMPROC callback, LPARAM value) {
    ToplevelWalk &walk = Walk;
    bool answered = walk.answered;
    while (answered && !AllDone(walk))
        answered = WaylandWait();
    SettleOrder(walk);
    EnumListInHand(  // a toplevel that never sent done has no title yet
        walk.order.size(), [](size_t n) { return Walk.order[n]; },
        [](size_t index) { return !Walk.toplevels[index].done || Walk.toplevels[index].closed; },
        callback, value);
    bool whole = walk.answered && AllDone(walk);
    if (walk.capped && !whole)
        Fatal(Fault::TooManyToplevels);
    if (!walk.answered)
        LateWayland();
    if (!whole)
        Fatal(Fault::LateToplevels);
    return TRUE;
}

int ToplevelGetWindowTextA(HWND window, char *text, int count) {
    const ToplevelWalk &walk = Walk;
    size_t index = HandleIndex(window);
    bool listed = index >= walk.first && index < walk.last && !walk.toplevels[index].closed;
    return WindowText(text, count, listed ? &walk.toplevels[index].title : nullptr);
}

const Desktop ToplevelListDesktop = {ToplevelEnumWindows, ToplevelGetWindowTextA};

} // namespace

void *AddToplevel() {
    ToplevelWalk &walk = Walk;
    if (++walk.announced > MaxKeptObjects) {
        walk.capped = true;
        StopWaylandWaits();
    }
    if (walk.capped || walk.last != SIZE_MAX)
        return nullptr;
    walk.toplevels.emplace_back();
    return IndexHandle(walk.toplevels.size() - 1);
}

void ToplevelTitle(void *toplevel, const char *title) {
    KeepText(Of(toplevel).title, title, KeptTitleBytes);
}
void ToplevelActive(void *toplevel, bool active) { Of(toplevel).activating = active; }
void ToplevelDone(void *toplevel) {
    Toplevel &done = Of(toplevel);
    done.done = true;
    done.active = done.activating;
}
void ToplevelClosed(void *toplevel) { Of(toplevel).closed = true; }
void ToplevelsFinished() { Walk.finished = true; }

const Desktop *ToplevelDesktop() {
    ToplevelWalk &walk = Walk;
    walk.last = SIZE_MAX;
    walk.answered = WaylandRoundtrip([] { Walk.last = Walk.toplevels.size(); });
    if (walk.finished) {
        walk.first = walk.toplevels.size();
        walk.finished = false;
        return nullptr;
    }
    walk.last = std::min(walk.last, walk.toplevels.size());
    return &ToplevelListDesktop;
}
