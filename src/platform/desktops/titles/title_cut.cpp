#include "platform/desktops/titles/title_cut.h"

#include "platform/desktops/titles/text_bytes.h"

size_t CharacterBoundary(const char *bytes, size_t room) {
    // The lead byte alone says how long its character is, valid or not, so
    // that no run of a lead and its continuation bytes is ever split.
    size_t lead = room;
    for (int step = 0; step < 3 && lead > 0 && (At(bytes, lead) & 0xC0) == 0x80; step++)
        lead--;
    unsigned char first = At(bytes, lead);
    size_t size = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if (lead < room && (first & 0xC0) == 0xC0 && lead + size > room)
        return lead;
    return room;
}

int CopyTitle(char *text, int count, const char *bytes, size_t length) {
    if (count <= 0)
        return 0;
    size_t end = 0;
    while (end < length && bytes[end] != 0)
        end++;
    size_t room = static_cast<size_t>(count) - 1;
    if (end > room)
        end = CharacterBoundary(bytes, room);
    for (size_t i = 0; i < end; i++)
        text[i] = bytes[i];
    text[end] = 0;
    return static_cast<int>(end);
}
