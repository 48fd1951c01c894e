// UTF-8 as the Linux platform reads it, and titles made safe for a terminal.
#pragma once

#include <stddef.h>

// The length of the valid UTF-8 character at bytes[at]: 0 where the bytes
// there start none (overlong forms, surrogates and code points past
// U+10FFFF are not valid), or -1 where one may be cut off at the end.
int Utf8Length(const char *bytes, size_t length, size_t at);

// Replaces with '?' every byte that is not part of a printable character:
// C0 and C1 controls, DEL, and bytes of invalid UTF-8. The length stays.
void ShowPrintable(char *text, size_t length);
