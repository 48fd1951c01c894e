// What the title text module's files share.
#pragma once

#include <stddef.h>
#include <string.h>

#include "platform/os/posix/utf8_form.h"

inline unsigned char At(const char *bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

constexpr unsigned char Esc = 0x1B;

// What stands for whatever a decoder cannot decode.
constexpr unsigned Replacement = 0xFFFD;

// Whole UTF-8 characters into a fixed buffer, up to the first that does not fit.
struct Writer {
    char *out;
    size_t room;
    size_t length;
    bool full;

    bool Put(const char *bytes, size_t count) {
        if (full || count > room - length) {
            full = true;
            return false;
        }
        memcpy(out + length, bytes, count);
        length += count;
        return true;
    }

    bool Put(unsigned code) {
        char bytes[4];
        size_t count = EncodeUtf8(code, bytes);
        return Put(bytes, count);
    }
};
