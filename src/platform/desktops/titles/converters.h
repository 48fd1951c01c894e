// The iconv converters of compound text's charsets (converters.cpp).
#pragma once

#include <iconv.h>
#include <stddef.h>

#include "platform/desktops/titles/text_bytes.h"

// The converters kept for the run, and so the charsets one title may name.
constexpr size_t Places = 16;
constexpr size_t NameRoom = 64;

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// The charsets one title names, each resolved once: opening one costs far
// more than a character, so one past Places is U+FFFD, and none of the
// title's own gives its place up while it is decoded.
class TitleCharsets {
public:
    // By its name in upper case; NoConverter where iconv does not know it.
    iconv_t For(const char *name);

private:
    char names_[Places][NameRoom] = {};
    iconv_t handles_[Places] = {};
    size_t count_ = 0;
};

// Each byte it cannot decode, and an ESC passed through, becomes U+FFFD;
// without a converter, all the bytes are one.
void Convert(iconv_t converter, const char *bytes, size_t length, bool partial, Writer &writer);
