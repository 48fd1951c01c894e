// Reading the X server's replies: only the bytes a reply really carries
// are ever looked at, whatever its counts claim.
#pragma once

#include <stddef.h>
#include <xcb/xcb.h>

// The length of a property's value, bounded by the reply's own length.
size_t PropertyLength(const xcb_get_property_reply_t *reply);

// A property of 8-bit items that is set on the window.
bool IsText(const xcb_get_property_reply_t *reply);

// The title: _NET_WM_NAME where it is set, else WM_NAME; NULL when neither
// is text.
const xcb_get_property_reply_t *ChooseTitle(const xcb_get_property_reply_t *name,
                                            const xcb_get_property_reply_t *legacy);

// Whether the chosen title is UTF-8: _NET_WM_NAME always is.
bool IsUtf8(const xcb_get_property_reply_t *chosen, const xcb_get_property_reply_t *name,
            xcb_atom_t utf8String);

// The number of children a query-tree reply really carries.
size_t ChildCount(const xcb_query_tree_reply_t *reply);
