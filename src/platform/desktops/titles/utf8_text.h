// Text of no type to tell by: UTF-8, else Latin-1 (decode_text.h says why).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// Writes whole characters, as many as fit in room (twice the length always
// does); a character cut off at the end of partial bytes is left out.
size_t Utf8OrLatin1(const char *bytes, size_t length, bool partial, char *out, size_t room,
                    bool *full);

// Keeps a peer's NUL-terminated string (a title, a path, a version) by
// Utf8OrLatin1, reading at most most bytes.
void KeepText(std::string &kept, const char *text, size_t most = SIZE_MAX);
