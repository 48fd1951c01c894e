// The walk of a toplevel list as the standard list and wlroots' send it: a
// handle a toplevel, which sends its title, other state and done, and closed
// once gone; finished where the list ends or is refused. Each protocol's side
// only binds it and passes the events here. EnumWindows waits until every
// toplevel announced by binding's round trip is done, then lists the active
// ones, then the others, in the order announced. A compositor lost first ends
// the run; one late or past the bound has the complete ones listed, then a
// message and exit status 1.
#pragma once

#include "platform/desktops/desktop.h"

// A new handle's listener data; NULL where it is not kept (past the bound,
// or once the list was complete), and the side then destroys only its
// proxy: the compositor drops its own at the run's end, so a flood costs
// nothing the other way.
void *AddToplevel();
void ToplevelTitle(void *toplevel, const char *title);
// Whether its state holds active; its next done makes it so.
void ToplevelActive(void *toplevel, bool active);
void ToplevelDone(void *toplevel);
void ToplevelClosed(void *toplevel);
void ToplevelsFinished();

// The same as either protocol's listeners take them.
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

// Once the list is bound: waits for binding's toplevels; the desktop that
// lists them, or NULL where the compositor sent finished (the next list is
// then tried).
const Desktop *ToplevelDesktop();
