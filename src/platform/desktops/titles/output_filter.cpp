#include "platform/desktops/titles/output_filter.h"

#include <array>
#include <initializer_list>

#include "platform/desktops/titles/text_bytes.h"
#include "platform/os/posix/printable.h"

namespace {

// The first bytes of what a reader of lines may break at: one look a byte.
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
    // C2 85 and E2 80 A8/A9 are NEL, U+2028, U+2029 wherever they stand.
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
