// The decoder of COMPOUND_TEXT (compound_text.cpp).
#pragma once

#include <stddef.h>

#include "platform/desktops/titles/text_bytes.h"

// Whole characters only; what cannot be decoded becomes U+FFFD, and what is
// cut off at the end of partial bytes is left out.
void DecodeCompoundText(const char *bytes, size_t length, bool partial, Writer &writer);
