// The UTF-8 form: what valid UTF-8 is, and how a code point is written in
// it. Beneath the title text module, which every title passes through, and
// the messages, whose parts are shown as titles are (printable.h).
#pragma once

#include <stddef.h>

// The length of the valid UTF-8 character at bytes[at]: 0 where the bytes
// there start none (overlong forms, surrogates and code points past
// U+10FFFF are not valid), or -1 where one may be cut off at the end.
int Utf8Length(const char *bytes, size_t length, size_t at);

// Writes the UTF-8 form of a code point (at most U+10FFFF) to bytes;
// returns its length, 1 to 4.
size_t EncodeUtf8(unsigned code, char *bytes);
