// A list of toplevels as the standard list (ext_foreign_toplevel_list_v1)
// and wlroots' (zwlr_foreign_toplevel_manager_v1) send it: the list
// announces each toplevel as a handle, and the handle sends its title, its
// other state, and done; closed once it is gone. finished means the
// compositor ended the list, or refused it to this client. Only wlroots'
// list says which toplevels are active (one a seat).
//
// The side of each protocol only binds it and passes the events on here;
// the walking is the same. EnumWindows collects the handles announced by
// the time the list was complete (binding's round trip) until each has
// sent done, and visits the active ones, then the others, each in the
// order they were announced; a handle closed by the time its turn comes is
// skipped. A compositor that drops the connection before every toplevel
// has described itself ends the run with a message, never with a
// shortened list. One that is still describing them at the deadline, or
// announces more than are kept, has the toplevels that are complete
// listed, then a message, and exit status 1.
#pragma once

#include "platform/desktops/desktop.h"

// A new handle: the listener data that its events pass back here; NULL
// where it is not kept (announced past the bound, or once the list was
// complete), and the side then destroys the handle at once. Only the proxy
// is destroyed, with no request: the compositor drops its own at the end
// of the run, which is near, and a flood then costs nothing the other way.
void *AddToplevel();
void ToplevelTitle(void *toplevel, const char *title);
// Whether the toplevel's state holds active; its next done makes it so.
void ToplevelActive(void *toplevel, bool active);
void ToplevelDone(void *toplevel);
void ToplevelClosed(void *toplevel);
void ToplevelsFinished();

// The same, as the listeners of either protocol take them: the listener
// data, the protocol's object, then the event's arguments.
template <typename Handle>
void OnToplevelTitle(void *toplevel, Handle *, const char *title) {
    ToplevelTitle(toplevel, title);
}
template <typename Handle>
void OnToplevelDone(void *toplevel, Handle *) {
    ToplevelDone(toplevel);
}
template <typename Handle>
void OnToplevelClosed(void *toplevel, Handle *) {
    ToplevelClosed(toplevel);
}
template <typename List>
void OnToplevelsFinished(void *, List *) {
    ToplevelsFinished();
}

// Once the list is bound: waits for the toplevels announced on binding;
// the desktop that lists them, or NULL where the compositor sent finished
// (the list is then left out, for the next way to be tried).
const Desktop *ToplevelDesktop();
