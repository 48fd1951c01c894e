/*
 * Measures and validates one UTF-8 character by its first byte and the range each later byte must
 * lie in, and does the reverse step of writing a code point as bytes.
 */
#include "platform/os/posix/utf8_form.h"

namespace {

unsigned char At(const char *bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

} // namespace

int Utf8Length(const char *bytes, size_t length, size_t at) {
    unsigned char first = At(bytes, at);
    if (first < 0x80)
        return 1;
    int size;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (first >= 0xC2 && first <= 0xDF) {
        size = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        size = 3;
        if (first == 0xE0) low = 0xA0;   // no overlong forms
        if (first == 0xED) high = 0x9F;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        size = 4;
        // F0 80 to F0 8F would encode code points below U+10000, which fit in three bytes.
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < size; i++) {
        size_t next = at + static_cast<size_t>(i);
        // Bytes are checked in order, so -1 means those present were valid so far: a text ending
        // in E2 82 gives -1, but E2 41 gives 0.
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
    // U+20AC becomes E2 82 AC: its top 4 bits, then two groups of 6.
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
