#include "platform/os/posix/utf8.h"

#include <string.h>

#include <array>
#include <initializer_list>

int Utf8Length(const char *bytes, size_t length, size_t at) {
    unsigned char first = At(bytes, at);
    if (first < 0x80)
        return 1;
    int size;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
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
        if (size < 0 && partial)
            break;
        char latin1[2];
        const char *character = bytes + at;
        size_t count = static_cast<size_t>(size);
        if (size <= 0) {
            count = EncodeUtf8(At(bytes, at), latin1);
            character = latin1;
            size = 1;
        }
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

namespace {

// Whether the valid character of size bytes at text[at] must not reach a
// terminal: C0 and C1 controls and DEL drive it; the bidi embeddings,
// overrides and isolates (U+202A to U+202E, U+2066 to U+2069) reorder what
// it shows, and the line and paragraph separators (U+2028, U+2029) break
// lines in some. NEL (U+0085) is a C1 control.
bool Unprintable(const char *text, size_t at, int size) {
    unsigned char first = At(text, at);
    if (size == 1)
        return first < 0x20 || first == 0x7F;
    unsigned char second = At(text, at + 1);
    if (size == 2)
        return first == 0xC2 && second < 0xA0;
    if (size != 3 || first != 0xE2)
        return false;
    unsigned char third = At(text, at + 2);
    return (second == 0x80 && third >= 0xA8 && third <= 0xAE) ||
           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

} // namespace

void ShowPrintable(char *text, size_t length) {
    for (size_t at = 0; at < length;) {
        int size = Utf8Length(text, length, at);
        if (size <= 0 || Unprintable(text, at, size)) {
            size_t count = size > 0 ? static_cast<size_t>(size) : 1;
            for (size_t i = 0; i < count; i++)
                text[at + i] = '?';
            at += count;
        } else {
            at += static_cast<size_t>(size);
        }
    }
}

void ShowAscii(char *text, size_t length) {
    for (size_t at = 0; at < length; at++)
        if (At(text, at) < 0x20 || At(text, at) >= 0x7F)
            text[at] = '?';
}

namespace {

// The bytes that start a character a reader of lines may break at: the C0
// ones themselves, and the first bytes of NEL, U+2028 and U+2029. One look
// a byte, as a title is mostly other bytes.
constexpr std::array<bool, 256> LineEndStarts() {
    std::array<bool, 256> starts = {};
    for (unsigned char byte : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0xC2, 0xE2})
        starts[byte] = true;
    return starts;
}
constexpr std::array<bool, 256> MayEndLine = LineEndStarts();

} // namespace

void KeepOnOneLine(char *text, size_t length) {
    // The separators of more than one byte start with bytes that start no
    // other character: C2 85 is NEL wherever it stands, E2 80 A8 and
    // E2 80 A9 are U+2028 and U+2029, valid or not around them.
    for (size_t at = 0; at < length; at++) {
        unsigned char byte = At(text, at);
        if (!MayEndLine[byte])
            continue;
        size_t count = 1;
        if (byte == 0xC2)
            count = at + 1 < length && At(text, at + 1) == 0x85 ? 2 : 0;
        else if (byte == 0xE2)
            count = at + 2 < length && At(text, at + 1) == 0x80 &&
                            (At(text, at + 2) == 0xA8 || At(text, at + 2) == 0xA9)
                        ? 3 : 0;
        for (size_t i = 0; i < count; i++)
            text[at + i] = ' ';
        if (count > 0)
            at += count - 1;
    }
}

bool NamesUtf8(const char *locale) {
    // language_territory.codeset@modifier: the codeset, compared as glibc
    // normalizes it (case and punctuation aside, "UTF-8" is "utf8").
    const char *codeset = strchr(locale, '.');
    codeset = codeset != nullptr ? codeset + 1 : locale;
    char normal[5];
    size_t length = 0;
    for (const char *c = codeset; *c != 0 && *c != '@'; c++) {
        if (*c == '-' || *c == '_')
            continue;
        if (length == 4)
            return false;
        normal[length++] = static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    }
    normal[length] = 0;
    return strcmp(normal, "utf8") == 0;
}

void FinishTitle(char *text, size_t length, Reader reader) {
    // At a terminal the line ends are shown as '?', as every other control is.
    switch (reader) {
    case Reader::Lines:
        KeepOnOneLine(text, length);
        break;
    case Reader::Utf8Terminal:
        ShowPrintable(text, length);
        break;
    case Reader::ByteTerminal:
        ShowAscii(text, length);
        break;
    }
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
