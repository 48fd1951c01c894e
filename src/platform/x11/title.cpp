#include "title.h"

namespace {

unsigned char Byte(const char *bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

} // namespace

int CopyTitle(char *text, int count, const char *bytes, size_t length) {
    if (count <= 0)
        return 0;
    size_t end = 0;
    while (end < length && bytes[end] != 0)
        end++;
    size_t room = static_cast<size_t>(count) - 1;
    if (end > room) {
        end = room;
        // A continuation byte at the cut may belong to a character that
        // started before it: if that character does not fit, cut before it.
        size_t lead = end;
        for (int step = 0; step < 3 && lead > 0 && (Byte(bytes, lead) & 0xC0) == 0x80; step++)
            lead--;
        unsigned char first = Byte(bytes, lead);
        size_t size = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
        if (lead < end && (first & 0xC0) == 0xC0 && lead + size > end)
            end = lead;
    }
    for (size_t i = 0; i < end; i++)
        text[i] = bytes[i];
    text[end] = 0;
    return static_cast<int>(end);
}
