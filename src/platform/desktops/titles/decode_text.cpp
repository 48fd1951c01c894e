#include "platform/desktops/titles/decode_text.h"

#include <string.h>

#include "platform/desktops/titles/compound_text.h"
#include "platform/desktops/titles/title_cut.h"
#include "platform/desktops/titles/utf8_text.h"

size_t DecodeText(TextType type, const char *bytes, size_t length, bool partial, char *out,
                  size_t room, bool *full) {
    Writer writer = {out, room, 0, false};
    switch (type) {
    case TextType::Utf8:
        // Kept byte for byte, valid or not; only a cut stays on a boundary.
        writer.length = length;
        if (room < length) {
            writer.full = true;
            writer.length = CharacterBoundary(bytes, room);
        }
        if (writer.length > 0)  // an empty property may come with no bytes at all
            memcpy(out, bytes, writer.length);
        break;
    case TextType::Latin1:
        for (size_t i = 0; i < length && writer.Put(At(bytes, i)); i++) {
        }
        break;
    case TextType::CompoundText:
        DecodeCompoundText(bytes, length, partial, writer);
        break;
    case TextType::Other:
        return Utf8OrLatin1(bytes, length, partial, out, room, full);
    }
    *full = writer.full;
    return writer.length;
}
