#include "toplevel_walk.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

#include "posix.h"
#include "wayland.h"
#include "window_handles.h"

namespace {

struct Toplevel {
    std::string title;
    bool done = false;
    bool closed = false;
    // Whether it is active, as of its last done; and as its state says
    // since, which its next done makes so.
    bool active = false;
    bool activating = false;
};

// In the order announced; a toplevel's window handle (IndexHandle) is also
// the listener data of the protocol's handle, and stays valid as the list
// grows.
std::vector<Toplevel> Toplevels;
bool Finished;
// Where the list listed begins: the handles of a list that ended with
// finished stay before it, since they may still send events.
size_t First;

// cppcheck-suppress constParameterPointer ; it is the listeners' void *, and const here
// would only move the finding to each of them
Toplevel &Of(void *data) { return Toplevels[HandleIndex(data)]; }

bool AllDone() {
    return std::all_of(Toplevels.begin() + static_cast<std::ptrdiff_t>(First), Toplevels.end(),
                       [](const Toplevel &toplevel) { return toplevel.done || toplevel.closed; });
}

// The order listed, as indexes: the active toplevels first, then the
// others, each part in the order announced. It is settled once the list is
// in hand, so that a focus that moves during the listing neither skips a
// toplevel nor lists one twice.
std::vector<size_t> Order;

void SettleOrder() {
    Order.resize(Toplevels.size() - First);
    std::iota(Order.begin(), Order.end(), First);
    std::stable_partition(Order.begin(), Order.end(),
                          [](size_t index) { return Toplevels[index].active; });
}

BOOL ToplevelEnumWindows(WNDENUMPROC callback, LPARAM value) {
    // The toplevels announced on binding came in with it; each further
    // round trip brings the done of those still describing themselves.
    while (!AllDone())
        WaylandRoundtrip();
    SettleOrder();
    return EnumListInHand(
        Order.size(), [](size_t n) { return Order[n]; },
        [](size_t index) { return Toplevels[index].closed; }, callback, value);
}

int ToplevelGetWindowTextA(HWND window, char *text, int count) {
    size_t index = HandleIndex(window);
    bool listed = index >= First && index < Toplevels.size() && !Toplevels[index].closed;
    return WindowText(text, count, listed ? &Toplevels[index].title : nullptr);
}

const Desktop ToplevelListDesktop = {ToplevelEnumWindows, ToplevelGetWindowTextA};

} // namespace

void *AddToplevel() {
    Toplevels.emplace_back();
    return IndexHandle(Toplevels.size() - 1);
}

void ToplevelTitle(void *toplevel, const char *title) { KeepTitle(Of(toplevel).title, title); }
void ToplevelActive(void *toplevel, bool active) { Of(toplevel).activating = active; }
void ToplevelDone(void *toplevel) {
    Toplevel &done = Of(toplevel);
    done.done = true;
    done.active = done.activating;
}
void ToplevelClosed(void *toplevel) { Of(toplevel).closed = true; }
void ToplevelsFinished() { Finished = true; }

const Desktop *ToplevelDesktop() {
    // Binding brings the toplevels, or finished.
    WaylandRoundtrip();
    if (Finished) {
        First = Toplevels.size();
        Finished = false;
        return nullptr;
    }
    return &ToplevelListDesktop;
}
