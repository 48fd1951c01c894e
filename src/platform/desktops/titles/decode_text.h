// The decoders of an X11 title property, by its type (decode_text.cpp).
//
// Invalid bytes follow from what the source says its bytes are:
// - Typed as UTF-8 (UTF8_STRING, _NET_WM_NAME of any type): kept byte for
//   byte, as the window's own; a terminal is shown them as '?'.
// - Of no type to tell by (the Wayland lists', KWin's, the GNOME
//   extension's, a WM_NAME of another type): each byte that starts no
//   valid character read as ISO 8859-1, X's default, which compositors pass
//   on as they are (sway 1.7); one stray byte spoils no other character.
// - Decoded from a charset (STRING, COMPOUND_TEXT): what cannot be decoded
//   becomes U+FFFD, as such bytes are no characters of their own and an
//   escape passed on could drive a terminal.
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

// Writes the UTF-8 form of a property's bytes to out, as many as fit in
// room; sets *full when a character did not fit. partial: the bytes are
// only the start of the property.
size_t DecodeText(TextType type, const char *bytes, size_t length, bool partial, char *out,
                  size_t room, bool *full);
