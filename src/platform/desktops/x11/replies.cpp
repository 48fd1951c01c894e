#include "platform/desktops/x11/replies.h"

#include <stdint.h>

#include "platform/desktops/x11/xcb_calls.h"

namespace x11 {

size_t PropertyLength(const xcb_get_property_reply_t *reply) {
    size_t claimed = static_cast<size_t>(reply->value_len) * (reply->format / 8);
    size_t carried = static_cast<size_t>(reply->length) * 4;
    return claimed < carried ? claimed : carried;
}

bool IsText(const xcb_get_property_reply_t *reply) {
    return reply != nullptr && reply->type != XCB_NONE && reply->format == 8;
}

bool HasText(const xcb_get_property_reply_t *reply) {
    if (!IsText(reply) || PropertyLength(reply) == 0)
        return false;
    return *static_cast<const char *>(xcb_get_property_value(reply)) != 0;
}

const xcb_get_property_reply_t *ChooseTitle(const xcb_get_property_reply_t *name,
                                            const xcb_get_property_reply_t *legacy) {
    return HasText(name) ? name : IsText(legacy) ? legacy : nullptr;
}

TextType TitleType(const xcb_get_property_reply_t *chosen, const xcb_get_property_reply_t *name,
                   const TitleAtoms &atoms) {
    if (chosen == name || chosen->type == atoms.utf8String)
        return TextType::Utf8;
    if (chosen->type == XCB_ATOM_STRING)
        return TextType::Latin1;
    if (chosen->type == atoms.compoundText)
        return TextType::CompoundText;
    return TextType::Other;
}

size_t ChildCount(const xcb_query_tree_reply_t *reply) {
    // The 16-bit count wraps past 65,535; the length counts a unit a child.
    return reply->length;
}

xcb_window_t SetupRoot(const xcb_setup_t *setup, size_t size, int screen) {
    // Unlike libxcb's iterator, reads each part's count only where it is.
    const auto *bytes = reinterpret_cast<const uint8_t *>(setup);
    if (size < sizeof *setup)
        return XCB_NONE;
    size_t at = sizeof *setup + (size_t{setup->vendor_len} + 3) / 4 * 4 +
                setup->pixmap_formats_len * sizeof(xcb_format_t);
    for (int s = 0; s < setup->roots_len; s++) {
        if (size < at + sizeof(xcb_screen_t))
            return XCB_NONE;
        const auto *root = reinterpret_cast<const xcb_screen_t *>(bytes + at);
        if (s == screen)
            return root->root;
        at += sizeof *root;
        for (int d = 0; d < root->allowed_depths_len; d++) {
            if (size < at + sizeof(xcb_depth_t))
                return XCB_NONE;
            at += sizeof(xcb_depth_t) + reinterpret_cast<const xcb_depth_t *>(bytes + at)->visuals_len *
                                            sizeof(xcb_visualtype_t);
        }
    }
    return XCB_NONE;
}

} // namespace x11
