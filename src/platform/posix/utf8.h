// UTF-8 as the Linux platform reads it: text that other programs chose,
// made UTF-8, cut to a caller's count, and made safe for a terminal. Every
// desktop side uses these, so that a title follows the same rules on each.
#pragma once

#include <stddef.h>

inline unsigned char At(const char *bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// The length of the valid UTF-8 character at bytes[at]: 0 where the bytes
// there start none (overlong forms, surrogates and code points past
// U+10FFFF are not valid), or -1 where one may be cut off at the end.
int Utf8Length(const char *bytes, size_t length, size_t at);

// Writes the UTF-8 form of a code point (at most U+10FFFF) to bytes;
// returns its length, 1 to 4.
size_t EncodeUtf8(unsigned code, char *bytes);

// Where text longer than room bytes is cut to fit them: at room, or before
// the character that would not fit whole.
size_t CharacterBoundary(const char *bytes, size_t room);

// Text that should be UTF-8 but may not be: each valid UTF-8 character is
// kept, and each byte that starts none is read as ISO 8859-1, the X
// Window System's default for text. So one stray byte spoils no other
// character. Writes whole characters to out, as many as fit in room bytes,
// and returns the number of bytes written; sets *full when one did not
// fit. Where the bytes are only the start of a text (partial), a character
// cut off at their end is left out. Twice the length is always room enough.
size_t Utf8OrLatin1(const char *bytes, size_t length, bool partial, char *out, size_t room,
                    bool *full);

// Replaces with '?' every byte that is not part of a printable character:
// C0 and C1 controls, DEL, bytes of invalid UTF-8, and the characters that
// reorder or break the lines a terminal shows (the bidi controls, U+2028
// and U+2029). Each byte becomes one '?', so the length stays.
void ShowPrintable(char *text, size_t length);

// Replaces each CR and each LF with a space, so that no title can start a
// line of its own for a reader of the output. The length stays.
void KeepOnOneLine(char *text, size_t length);

// Readies a title for output, in place, its length kept: at a terminal
// printable characters only, elsewhere each line end a space. Either way
// no title's CR or LF reaches the output.
void FinishTitle(char *text, size_t length, bool terminal);

// Copies a title into text as a NUL-terminated string of at most count - 1
// bytes: it ends at the first NUL, and a UTF-8 title that must be cut is
// cut before the character that would not fit whole. Returns its length.
int CopyTitle(char *text, int count, const char *bytes, size_t length);
