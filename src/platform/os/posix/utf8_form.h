// What valid UTF-8 is, and how a code point is written in it.
#pragma once

#include <stddef.h>

// The length of the valid character at bytes[at]: 0 where none starts
// there, -1 where one may be cut off at the end.
int Utf8Length(const char *bytes, size_t length, size_t at);

// Writes a code point (at most U+10FFFF) to bytes; returns 1 to 4.
size_t EncodeUtf8(unsigned code, char *bytes);
