// The decoders of an X11 title property, by its type (decode_text.cpp).
// Invalid bytes follow from what the source says its bytes are:
// - Typed as UTF-8 (UTF8_STRING, _NET_WM_NAME): kept byte for byte.
// - Of no type to tell by (Wayland's, KWin's, GNOME's, a WM_NAME of another
//   type): a byte that starts no character is Latin-1, X's default, which
//   compositors pass on as it is (sway 1.7), and spoils no other character.
// - From a charset (STRING, COMPOUND_TEXT): what cannot be decoded is
//   U+FFFD, as such bytes are no characters and an escape could drive a
//   terminal.
// But for kept UTF-8, a decoder writes whole characters only.
#pragma once

#include <stddef.h>

// The type of an X11 title property, as x11/replies.cpp tells it.
enum class TextType {
    Utf8,          // UTF8_STRING, and _NET_WM_NAME of any type
    Latin1,        // STRING
    CompoundText,  // COMPOUND_TEXT
    Other,         // any other type: Utf8OrLatin1
};

// Writes a property's bytes as UTF-8 to out, as many as fit in room, and
// sets *full when one did not; partial: only the start of the property.
size_t DecodeText(TextType type, const char *bytes, size_t length, bool partial, char *out,
                  size_t room, bool *full);
