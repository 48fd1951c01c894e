// The walk of a toplevel list, the standard one's or wlroots': their sides
// bind it and pass the events here. EnumWindows waits until binding's
// toplevels are done, then lists the active first; a compositor late or past
// the bound has the complete ones listed, then a message.
#pragma once

#include "platform/desktops/desktop.h"

// A new handle's listener data; NULL past the bound or the list's end, when
// the side destroys only the proxy: a flood then costs nothing the other way.
void *AddToplevel();
void ToplevelTitle(void *toplevel, const char *title);
// Whether its state holds active; its next done makes it so.
void ToplevelActive(void *toplevel, bool active);
void ToplevelDone(void *toplevel);
void ToplevelClosed(void *toplevel);
void ToplevelsFinished();

// As either protocol's listeners take them.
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

// Once the list is bound: its desktop, or NULL where it sent finished.
const Desktop *ToplevelDesktop();
