/*
 * Measures, writes, converts, masks and cuts UTF-8 in byte buffers. Utf8Length judges what is
 * valid: Utf8OrLatin1 and ShowPrintable step through text by its answer, so both agree on where a
 * character ends. CopyTitle cuts through CharacterBoundary instead, which goes by lead bytes
 * alone. No state is kept between calls.
 */
#include "utf8.h"

// The first byte is read unchecked, so at must be below length.
int Utf8Length(const char *bytes, size_t length, size_t at) {
    unsigned char first = At(bytes, at);
    if (first < 0x80)
        return 1;
    int size;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 could only start overlong forms, so they end at 0 along with stray continuation
    // bytes and F5 upward.
    if (first >= 0xC2 && first <= 0xDF) {
        size = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        size = 3;
        if (first == 0xE0) low = 0xA0;   // no overlong forms
        if (first == 0xED) high = 0x9F;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        size = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < size; i++) {
        size_t next = at + static_cast<size_t>(i);
        // Reached only while the bytes so far are valid: E2 82 at the end gives -1, but E2 41
        // gives 0.
        if (next >= length)
            return -1;
        unsigned char byte = At(bytes, next);
        if (i == 1 ? byte < low || byte > high : (byte & 0xC0) != 0x80)
            return 0;
    }
    return size;
}

size_t EncodeUtf8(unsigned code, char *bytes) {
    if (code < 0x80) {
        bytes[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | code >> 6);
        bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    // U+20AC takes this branch and becomes E2 82 AC.
    if (code < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | code >> 12);
        bytes[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | code >> 18);
    bytes[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

// Reads bytes[room], so the text must be longer than room. With E2 82 AC and room 2, the walk goes
// back from AC to E2, whose three bytes do not fit, and the cut falls at 0.
size_t CharacterBoundary(const char *bytes, size_t room) {
    // A continuation byte at the cut may belong to a character that started
    // before it: if that character does not fit, cut before it. Its lead
    // byte alone says how long it is, valid or not, so that no run of a lead
    // and its continuation bytes is ever split.
    size_t lead = room;
    for (int step = 0; step < 3 && lead > 0 && (At(bytes, lead) & 0xC0) == 0x80; step++)
        lead--;
    unsigned char first = At(bytes, lead);
    size_t size = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if (lead < room && (first & 0xC0) == 0xC0 && lead + size > room)
        return lead;
    return room;
}

size_t Utf8OrLatin1(const char *bytes, size_t length, bool partial, char *out, size_t room,
                    bool *full) {
    size_t written = 0;
    *full = false;
    for (size_t at = 0; at < length;) {
        int size = Utf8Length(bytes, length, at);
        // When the text is not partial, a cut-off character is converted byte by byte below.
        if (size < 0 && partial)
            break;
        char latin1[2];
        const char *character = bytes + at;
        size_t count = static_cast<size_t>(size);
        if (size <= 0) {
            count = EncodeUtf8(At(bytes, at), latin1);
            character = latin1;
            // One source byte is consumed though two are written: E9 becomes C3 A9.
            size = 1;
        }
        // written never exceeds room, so the subtraction cannot wrap.
        if (count > room - written) {
            *full = true;
            break;
        }
        for (size_t i = 0; i < count; i++)
            out[written + i] = character[i];
        written += count;
        at += static_cast<size_t>(size);
    }
    return written;
}

void ShowPrintable(char *text, size_t length) {
    for (size_t at = 0; at < length;) {
        int size = Utf8Length(text, length, at);
        unsigned char first = At(text, at);
        // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
        bool control = size == 1 ? first < 0x20 || first == 0x7F
                                 : size == 2 && first == 0xC2 && At(text, at + 1) < 0xA0;
        // An invalid byte is masked alone, so that a valid character right after it survives; the
        // control C2 85 becomes two marks.
        if (size <= 0 || control) {
            size_t count = size > 0 ? static_cast<size_t>(size) : 1;
            for (size_t i = 0; i < count; i++)
                text[at + i] = '?';
            at += count;
        } else {
            at += static_cast<size_t>(size);
        }
    }
}

int CopyTitle(char *text, int count, const char *bytes, size_t length) {
    if (count <= 0)
        return 0;
    size_t end = 0;
    while (end < length && bytes[end] != 0)
        end++;
    // One byte is held back for the NUL, so a count of 1 gives an empty string.
    size_t room = static_cast<size_t>(count) - 1;
    if (end > room)
        end = CharacterBoundary(bytes, room);
    for (size_t i = 0; i < end; i++)
        text[i] = bytes[i];
    text[end] = 0;
    return static_cast<int>(end);
}
