// What a terminal may be shown of text from other programs: the part of
// the output filter (desktops/titles) that the messages on standard error
// share with the titles, so that what a peer or the environment says in a
// message is shown as a title is. Each changes bytes in place and keeps
// the length, so that a cut stays where it was.
#pragma once

#include <stddef.h>

// Replaces with '?' every byte that is not part of a printable character:
// C0 and C1 controls, DEL, bytes of invalid UTF-8, and the characters that
// reorder or break the lines a terminal shows (the bidi controls, U+2028
// and U+2029). Each byte becomes one '?'.
void ShowPrintable(char *text, size_t length);

// Replaces with '?' every byte that is not printable ASCII: all from 0x80
// up, which a terminal of an 8-bit character set may read as C1 controls
// (0x9B as CSI), and the C0 controls and DEL.
void ShowAscii(char *text, size_t length);
