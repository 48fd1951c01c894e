#include "replies.h"

size_t PropertyLength(const xcb_get_property_reply_t *reply) {
    // Three items of format 32 claim 12 bytes. The reply's length counts 4-byte units, padding
    // included, so 5 bytes of text are carried in 8 and the claim wins. An unset property has
    // format 0 and gives 0.
    size_t claimed = static_cast<size_t>(reply->value_len) * (reply->format / 8);
    size_t carried = static_cast<size_t>(reply->length) * 4;
    return claimed < carried ? claimed : carried;
}

bool IsText(const xcb_get_property_reply_t *reply) {
    return reply != nullptr && reply->type != XCB_NONE && reply->format == 8;
}

const xcb_get_property_reply_t *ChooseTitle(const xcb_get_property_reply_t *name,
                                            const xcb_get_property_reply_t *legacy) {
    return IsText(name) ? name : IsText(legacy) ? legacy : nullptr;
}

bool IsUtf8(const xcb_get_property_reply_t *chosen, const xcb_get_property_reply_t *name,
            xcb_atom_t utf8String) {
    return chosen == name || chosen->type == utf8String;
}

size_t ChildCount(const xcb_query_tree_reply_t *reply) {
    size_t claimed = reply->children_len;
    size_t carried = reply->length;  // in 4-byte units, one per child
    return claimed < carried ? claimed : carried;
}
