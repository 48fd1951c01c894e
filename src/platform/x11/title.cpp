#include "title.h"

int CopyTitle(char *text, int count, const char *bytes, size_t length, bool utf8) {
    if (count <= 0)
        return 0;
    size_t end = 0;
    while (end < length && bytes[end] != 0)
        end++;
    size_t room = static_cast<size_t>(count) - 1;
    if (end > room) {
        end = room;
        // A continuation byte at the cut means its character started before
        // it; back off to that character's first byte (at most three steps).
        if (utf8)
            for (int step = 0; step < 3 && end > 0 &&
                               (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
                 step++)
                end--;
    }
    for (size_t i = 0; i < end; i++)
        text[i] = bytes[i];
    text[end] = 0;
    return static_cast<int>(end);
}
