// What a terminal may be shown of another program's text, shared by the
// titles and the messages; each keeps the length, so a cut stays put.
#pragma once

#include <stddef.h>

// '?' for each byte of a control, DEL, invalid UTF-8, a bidi control,
// U+2028 or U+2029.
void ShowPrintable(char *text, size_t length);

// '?' for each byte that is not printable ASCII: from 0x80 up a terminal
// of an 8-bit set may read C1 controls (0x9B as CSI).
void ShowAscii(char *text, size_t length);
