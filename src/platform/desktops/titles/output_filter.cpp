// The output filter: what a title becomes for the reader of the output,
// so that no title can drive a terminal or end its line early. What a
// terminal may be shown is the OS layer's (os/posix/printable.cpp), which
// the messages share.
#include "platform/desktops/titles/output_filter.h"

#include <array>
#include <initializer_list>

#include "platform/desktops/titles/text_bytes.h"
#include "platform/os/posix/printable.h"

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

// Replaces with spaces each character that a reader of lines may take for
// a line end: CR, LF, VT, FF, FS, GS, RS, NEL, U+2028 and U+2029.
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

} // namespace

void FinishTitle(char *text, size_t length, Destination destination) {
    // At a terminal the line ends are shown as '?', as every other control is.
    switch (destination) {
    case Destination::Lines:
        KeepOnOneLine(text, length);
        break;
    case Destination::Utf8Terminal:
        ShowPrintable(text, length);
        break;
    case Destination::ByteTerminal:
        ShowAscii(text, length);
        break;
    }
}
