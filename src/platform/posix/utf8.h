// UTF-8 as the Linux platform reads it: titles cut to a caller's count, and
// made safe for a terminal.
#pragma once

#include <stddef.h>

// The length of the valid UTF-8 character at bytes[at]: 0 where the bytes
// there start none (overlong forms, surrogates and code points past
// U+10FFFF are not valid), or -1 where one may be cut off at the end.
int Utf8Length(const char *bytes, size_t length, size_t at);

// Whether the bytes are all valid UTF-8; where they are only the start of
// a text (partial), a character cut off at their end does not count.
bool IsValidUtf8(const char *bytes, size_t length, bool partial = false);

// Replaces with '?' every byte that is not part of a printable character:
// C0 and C1 controls, DEL, and bytes of invalid UTF-8. The length stays.
void ShowPrintable(char *text, size_t length);

// Copies a title into text as a NUL-terminated string of at most count - 1
// bytes: it ends at the first NUL, and a UTF-8 title that must be cut is
// cut before the character that would not fit whole. Returns its length.
int CopyTitle(char *text, int count, const char *bytes, size_t length);
