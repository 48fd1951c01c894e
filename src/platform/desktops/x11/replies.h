// Reading replies only as far as the bytes they carry, whatever they claim.
#pragma once

#include <stddef.h>
#include <xcb/xcb.h>

#include "platform/desktops/titles/decode_text.h"

namespace x11 {

// The length of a property's value, bounded by the reply's own length.
size_t PropertyLength(const xcb_get_property_reply_t *reply);

// A property of 8-bit items that is set on the window.
bool IsText(const xcb_get_property_reply_t *reply);

// A text property whose value does not start with a NUL.
bool HasText(const xcb_get_property_reply_t *reply);

// _NET_WM_NAME where it holds text, else WM_NAME; NULL when neither is text.
const xcb_get_property_reply_t *ChooseTitle(const xcb_get_property_reply_t *name,
                                            const xcb_get_property_reply_t *legacy);

struct TitleAtoms {
    xcb_atom_t utf8String, compoundText;
};

// _NET_WM_NAME is always UTF-8, WM_NAME as its type says.
TextType TitleType(const xcb_get_property_reply_t *chosen, const xcb_get_property_reply_t *name,
                   const TitleAtoms &atoms);

// The number of children a query-tree reply really carries.
size_t ChildCount(const xcb_query_tree_reply_t *reply);

// The root of that screen in a setup of size bytes; XCB_NONE where the
// setup does not hold it, and every screen before it, whole.
xcb_window_t SetupRoot(const xcb_setup_t *setup, size_t size, int screen);

} // namespace x11
