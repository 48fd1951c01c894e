// Turning the text of an X11 title property into UTF-8, whatever its type.
#pragma once

#include <stddef.h>

enum class TextType {
    Utf8,          // UTF8_STRING, and _NET_WM_NAME of any type: kept as it is
    Latin1,        // STRING: ISO 8859-1
    CompoundText,  // COMPOUND_TEXT: ISO 2022 with the X consortium's segments
    Other,         // any other type: each valid UTF-8 character kept, other bytes
                   // read as Latin-1
};

// Writes the UTF-8 form of a property's bytes to out, as many as fit in
// room bytes, cut on a character boundary; returns the number written.
// Utf8 is kept byte for byte, valid or not, as the window set it (what a
// terminal must not get is the output filter's to show). For the other
// types, whole characters only: where the bytes are only the start of the
// property (partial), a character or escape sequence cut off at their end
// is left out; otherwise what cannot be decoded becomes U+FFFD. Sets *full
// when a character did not fit.
size_t DecodeText(TextType type, const char *bytes, size_t length, bool partial, char *out,
                  size_t room, bool *full);
