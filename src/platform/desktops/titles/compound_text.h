// The decoder of COMPOUND_TEXT (compound_text.cpp).
#pragma once

#include <stddef.h>

#include "platform/desktops/titles/text_bytes.h"

// Writes the UTF-8 form of compound text's bytes to writer, whole
// characters only: where the bytes are only the start of the property
// (partial), a character or escape sequence cut off at their end is left
// out; otherwise what cannot be decoded becomes U+FFFD.
void DecodeCompoundText(const char *bytes, size_t length, bool partial, Writer &writer);
