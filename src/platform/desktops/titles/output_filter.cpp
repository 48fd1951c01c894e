// The output filter: what a title becomes for the reader of the output,
// so that no title can drive a terminal or end its line early.
#include <array>
#include <initializer_list>

#include "platform/desktops/titles/text_bytes.h"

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
