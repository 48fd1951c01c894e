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

// Replaces with '?' every byte that is not printable ASCII: all from 0x80
// up, which a terminal of an 8-bit character set may read as C1 controls
// (0x9B as CSI), and the C0 controls and DEL. The length stays.
void ShowAscii(char *text, size_t length);

// Replaces with spaces each character that a reader of lines may take for a
// line end: CR, LF, VT, FF, FS, GS and RS, NEL (U+0085) and U+2028 and
// U+2029, as many spaces as the character has bytes, so that the length
// stays and every other byte is kept.
void KeepOnOneLine(char *text, size_t length);

// Where the output goes, as a title must be readied for it.
enum class Reader {
    Lines,         // a pipe or a file: one line a window, bytes exact
    Utf8Terminal,  // a terminal whose character set is UTF-8
    ByteTerminal,  // a terminal of any other character set
};

// Whether a locale's name, such as "en_US.UTF-8" or "de_DE.utf8", names
// UTF-8 as its character set; "C", "POSIX" and names without one do not.
bool NamesUtf8(const char *locale);

// Readies a title for the reader, in place, its length kept: at a terminal
// printable characters only (ASCII at one that is not UTF-8), elsewhere
// each line end a space. Either way no title can end its line early.
void FinishTitle(char *text, size_t length, Reader reader);

// Copies a title into text as a NUL-terminated string of at most count - 1
// bytes: it ends at the first NUL, and a UTF-8 title that must be cut is
// cut before the character that would not fit whole. Returns its length.
int CopyTitle(char *text, int count, const char *bytes, size_t length);
