// Title text, the same on every side: what another program set as a
// window's title made UTF-8 by a decoder for its source, cut to the
// caller's count on a character boundary, and readied by the output filter
// for where standard output goes. What standard output is (a terminal of
// UTF-8 or of another character set, or a pipe or file) is the OS layer's
// to tell (Reader, OutputReader in os/posix); this module only asks.
//
// Invalid bytes. What becomes of a byte that is not valid UTF-8 follows
// from what the title's source says its bytes are, as that alone tells
// what the window meant:
//
// - Typed as UTF-8 (X11's UTF8_STRING, and _NET_WM_NAME of any type): kept
//   byte for byte. The type already says how to read them, so a bad byte
//   is the window's own, and a file or a pipe gets the title exact; a
//   terminal is shown it as '?' by the output filter, as every other byte
//   that could drive it.
// - Of no type to tell by (the Wayland lists' and KWin's titles and the
//   GNOME extension's, which their protocols say are UTF-8, and an X11
//   WM_NAME of a type but UTF8_STRING, STRING and COMPOUND_TEXT, C_STRING
//   say): each valid UTF-8 character kept, and each byte that starts none
//   read as ISO 8859-1. Compositors pass the bytes of an X client's
//   Latin-1 WM_NAME on as they are (sway 1.7 does), and ISO 8859-1 is the
//   X Window System's default for text, so such a byte is most likely a
//   Latin-1 letter; and one stray byte spoils no other character.
// - Decoded from a charset (STRING, which is ISO 8859-1 and has no invalid
//   byte, and COMPOUND_TEXT): whatever cannot be decoded, an unknown set or
//   escape, a byte that its charset lacks, a bad byte in a UTF-8 segment,
//   becomes U+FFFD. Its bytes are a charset's, not characters of their own,
//   so none can be kept as it is, and an escape byte passed on could drive
//   a terminal; Latin-1 already has its place in compound text (GR starts
//   as it), so a byte that failed another set is no Latin-1 letter.
//
// But for UTF-8 kept as it is, which is only ever cut before a character
// that does not fit, a decoder writes whole characters only, and leaves
// out a character cut off at the end of bytes that are only the start of a
// title. Past the decoders every title is taken as UTF-8, and the output
// filter shows a terminal whatever is not a printable character of it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/os/posix/posix.h"
#include "platform/os/posix/printable.h"
#include "platform/os/posix/utf8_form.h"

// The decoders, by source.

// The type of an X11 title property, as x11/replies.cpp tells it.
enum class TextType {
    Utf8,          // UTF8_STRING, and _NET_WM_NAME of any type: kept as it is
    Latin1,        // STRING: ISO 8859-1
    CompoundText,  // COMPOUND_TEXT: ISO 2022 with the X consortium's segments
    Other,         // any other type: UTF-8, else Latin-1 (Utf8OrLatin1)
};

// Writes the UTF-8 form of an X11 property's bytes to out, as many as fit
// in room bytes, by the rule above for its type (decode_text.cpp); returns
// the number written and sets *full when a character did not fit. partial:
// the bytes are only the start of the property.
size_t DecodeText(TextType type, const char *bytes, size_t length, bool partial, char *out,
                  size_t room, bool *full);

// Text of no type to tell by (utf8_text.cpp): each valid UTF-8 character
// kept, each byte that starts none read as ISO 8859-1.
// Writes whole characters to out, as many as fit in room bytes, and returns
// the number of bytes written; sets *full when one did not fit. Where the
// bytes are only the start of a text (partial), a character cut off at
// their end is left out. Twice the length is always room enough.
size_t Utf8OrLatin1(const char *bytes, size_t length, bool partial, char *out, size_t room,
                    bool *full);

// A title as a Wayland protocol or GNOME's extension sends it, a
// NUL-terminated string, kept as UTF-8 by Utf8OrLatin1. Only the first most
// bytes are read, and a character cut off at their end is left out.
void KeepTitle(std::string &kept, const char *title, size_t most = SIZE_MAX);

// The cut to the caller's count (title_cut.cpp).

// Where text longer than room bytes is cut to fit them: at room, or before
// the character that would not fit whole.
size_t CharacterBoundary(const char *bytes, size_t room);

// Copies a title into text as a NUL-terminated string of at most count - 1
// bytes: it ends at the first NUL, and a UTF-8 title that must be cut is
// cut before the character that would not fit whole. Returns its length.
int CopyTitle(char *text, int count, const char *bytes, size_t length);

// The output filter (output_filter.cpp): each changes bytes in place and
// keeps the length, so that the cut stays where it was.

// ShowPrintable and ShowAscii, what a terminal may be shown, are the OS
// layer's (os/posix/printable.h), which the messages share; so is
// ShowOnErrors (os/posix/fatal.h), which every message passes through.

// Replaces with spaces each character that a reader of lines may take for a
// line end: CR, LF, VT, FF, FS, GS and RS, NEL (U+0085) and U+2028 and
// U+2029, as many spaces as the character has bytes; every other byte is
// kept.
void KeepOnOneLine(char *text, size_t length);

// Readies a title for the reader: at a terminal printable characters only
// (ASCII at one that is not UTF-8), elsewhere each line end a space.
// Either way no title can end its line early.
void FinishTitle(char *text, size_t length, Reader reader);

// For this process's own output (window_text.cpp), as the OS layer tells
// what it is.

// What GetWindowTextA gives for a window whose title is kept as UTF-8: cut
// to count - 1 bytes on a character boundary, NUL-terminated and readied
// for output (FinishTitleForOutput); empty where the window is gone (no
// title). Returns its length.
int WindowText(char *text, int count, const std::string *title);

// Readies a title of length bytes for standard output (FinishTitle, for
// the output this process has): every side's titles pass through here.
void FinishTitleForOutput(char *text, int length);

