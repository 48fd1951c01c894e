// Text of no type to tell by: UTF-8, else Latin-1 (decode_text.h says why).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Writes whole characters to out, as many as fit in room, and returns the
// bytes written; sets *full when one did not fit. Where the bytes are only
// the start of a text (partial), a character cut off at their end is left
// out. Twice the length is always room enough.
size_t Utf8OrLatin1(const char *bytes, size_t length, bool partial, char *out, size_t room,
                    bool *full);

// Keeps a NUL-terminated string of a peer (a title, a path, a version) by
// Utf8OrLatin1, reading at most most bytes.
void KeepText(std::string &kept, const char *text, size_t most = SIZE_MAX);
