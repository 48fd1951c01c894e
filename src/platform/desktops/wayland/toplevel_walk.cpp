#include "platform/desktops/wayland/toplevel_walk.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

#include "platform/desktops/titles/title_text.h"
#include "platform/os/posix/posix.h"
#include "platform/desktops/wayland/wayland.h"
#include "platform/desktops/window_handles.h"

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

// In the order announced, at most MaxWaylandObjects; a toplevel's window
// handle (IndexHandle) is also the listener data of the protocol's handle,
// and stays valid as the list grows.
std::vector<Toplevel> Toplevels;
// How many handles were announced, kept or not: past MaxWaylandObjects
// nothing more is read.
size_t Announced;
// Whether handles past the bound were announced.
bool Capped;
bool Finished;
// Whether the round trip of binding was answered in time.
bool Answered;
// Where the list listed begins: the handles of a list that ended with
// finished stay before it, since they may still send events.
size_t First;
// Where it ends: the toplevels announced by the time the list was
// complete, for which alone the listing waits, so that toplevels made
// meanwhile, however many, cannot keep it from ending.
size_t Last;

// cppcheck-suppress constParameterPointer ; it is the listeners' void *, and const here
// would only move the finding to each of them
Toplevel &Of(void *data) { return Toplevels[HandleIndex(data)]; }

bool Complete(const Toplevel &toplevel) { return toplevel.done || toplevel.closed; }

bool AllDone() {
    return std::all_of(Toplevels.begin() + static_cast<std::ptrdiff_t>(First),
                       Toplevels.begin() + static_cast<std::ptrdiff_t>(Last), Complete);
}

// The order listed, as indexes: the active toplevels first, then the
// others, each part in the order announced. It is settled once the list is
// in hand, so that a focus that moves during the listing neither skips a
// toplevel nor lists one twice.
std::vector<size_t> Order;

void SettleOrder() {
    Order.resize(Last - First);
    std::iota(Order.begin(), Order.end(), First);
    std::stable_partition(Order.begin(), Order.end(),
                          [](size_t index) { return Toplevels[index].active; });
}

// A list cut short is listed as far as it is complete, then said to be
// cut, as one cut by a lost connection is.
BOOL ToplevelEnumWindows(WNDENUMPROC callback, LPARAM value) {
    // The toplevels announced on binding came in with it; those still
    // describing themselves send their done when they are ready.
    bool answered = Answered;
    while (answered && !AllDone())
        answered = WaylandWait();
    SettleOrder();
    // A toplevel that never sent done is no title yet.
    EnumListInHand(
        Order.size(), [](size_t n) { return Order[n]; },
        [](size_t index) { return !Toplevels[index].done || Toplevels[index].closed; }, callback,
        value);
    // Past the bound, or the deadline, what was missing by then is said.
    // A flood that came once the list was in hand took nothing from it.
    bool whole = Answered && AllDone();
    if (Capped && !whole)
        Fatal(Fault::TooManyToplevels);
    if (!Answered)
        LateWayland();
    if (!whole)
        Fatal(Fault::LateToplevels);
    return TRUE;
}

int ToplevelGetWindowTextA(HWND window, char *text, int count) {
    size_t index = HandleIndex(window);
    bool listed = index >= First && index < Last && !Toplevels[index].closed;
    return WindowText(text, count, listed ? &Toplevels[index].title : nullptr);
}

const Desktop ToplevelListDesktop = {ToplevelEnumWindows, ToplevelGetWindowTextA};

} // namespace

void *AddToplevel() {
    if (++Announced > MaxWaylandObjects) {
        // Enough: what is kept is listed, and nothing more is read, of a
        // list not yet complete or of a flood once it is.
        Capped = true;
        StopWaylandWaits();
    }
    // A toplevel announced once the list is complete is never listed.
    if (Capped || Last != SIZE_MAX)
        return nullptr;
    Toplevels.emplace_back();
    return IndexHandle(Toplevels.size() - 1);
}

void ToplevelTitle(void *toplevel, const char *title) {
    KeepTitle(Of(toplevel).title, title, KeptTitleBytes);
}
void ToplevelActive(void *toplevel, bool active) { Of(toplevel).activating = active; }
void ToplevelDone(void *toplevel) {
    Toplevel &done = Of(toplevel);
    done.done = true;
    done.active = done.activating;
}
void ToplevelClosed(void *toplevel) { Of(toplevel).closed = true; }
void ToplevelsFinished() { Finished = true; }

const Desktop *ToplevelDesktop() {
    // Binding brings the toplevels, or finished. Where the compositor does
    // not answer in time, or sends more than is kept, the list is what it
    // is by then, and the listing says so.
    Last = SIZE_MAX;
    Answered = WaylandRoundtrip([] { Last = Toplevels.size(); });
    if (Finished) {
        First = Toplevels.size();
        Finished = false;
        return nullptr;
    }
    Last = std::min(Last, Toplevels.size());
    return &ToplevelListDesktop;
}
