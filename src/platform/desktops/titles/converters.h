// The iconv converters that compound text's charsets are decoded with:
// opened on first use and kept for the run (converters.cpp).
#pragma once

#include <iconv.h>
#include <stddef.h>

#include "platform/desktops/titles/text_bytes.h"

// How many converters are kept for the run, and so how many charsets one
// title may name; and the room for a charset's name.
constexpr size_t Places = 16;
constexpr size_t NameRoom = 64;

// What iconv_open gives where it knows no such charset.
const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// The charsets one title names, each resolved once for it: opening a
// converter costs far more than a character, so a title may name at most
// as many as the converters kept, and each further one is not opened but
// shown as U+FFFD. Its own converters are then the ones it used last, and
// none of them gives its place up while it is decoded.
class TitleCharsets {
public:
    // The converter of a charset, by its name in iconv's upper case (an X
    // registry name, or one of ISO 2022's sets as iconv names it); NoConverter
    // where iconv does not know it, or the title has named too many.
    iconv_t For(const char *name);

private:
    char names_[Places][NameRoom] = {};
    iconv_t handles_[Places] = {};  // NoConverter where iconv does not know the name
    size_t count_ = 0;
};

// Converts bytes of a charset; each byte it cannot decode becomes U+FFFD,
// and a character cut off at the end of partial bytes is left out. An ESC
// that the charset passes through is shown as U+FFFD too. Without a
// converter, the bytes are one U+FFFD.
void Convert(iconv_t converter, const char *bytes, size_t length, bool partial, Writer &writer);
