/*
 * Overwrites in place, with '?', what a terminal must not receive: ShowPrintable steps by whole
 * UTF-8 characters, ShowAscii by single bytes.
 */
#include "platform/os/posix/printable.h"

#include "platform/os/posix/utf8_form.h"

namespace {

unsigned char At(const char *bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

// Controls drive a terminal; U+202A-U+202E and U+2066-U+2069 reorder what
// it shows, and U+2028 and U+2029 break lines in some.
bool Unprintable(const char *text, size_t at, int size) {
    unsigned char first = At(text, at);
    if (size == 1)
        return first < 0x20 || first == 0x7F;
    // Utf8Length has already found size bytes present, so these reads stay within the text.
    unsigned char second = At(text, at + 1);
    if (size == 2)
        return first == 0xC2 && second < 0xA0;
    if (size != 3 || first != 0xE2)
        return false;
    unsigned char third = At(text, at + 2);
    // E2 80 A8 to E2 80 AE are U+2028 to U+202E, and E2 81 A6 to E2 81 A9 are U+2066 to U+2069.
    return (second == 0x80 && third >= 0xA8 && third <= 0xAE) ||
           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

} // namespace

void ShowPrintable(char *text, size_t length) {
    for (size_t at = 0; at < length;) {
        int size = Utf8Length(text, length, at);
        if (size <= 0 || Unprintable(text, at, size)) {
            // An invalid or cut-off byte is replaced alone, so a valid character right after it is
            // still found.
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

