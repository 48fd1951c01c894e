// The standard text streams over the process's standard handles.
#pragma once

#include "platform/win32.h"

// The I/O result shared by all streams: 0 when all is well, else the code
// of the last failed stream operation.
extern DWORD IoResult;

// Standard output: write bytes unchanged, then end the line as the
// platform's text does (line_end.h: CR LF on Windows, LF on Linux).
void WriteChars(const char *chars, unsigned count);
void WriteLineEnd();

// Standard input: read and discard one line, ended by LF, CR LF, a Ctrl+Z
// character (left unread), the end of the input or a failed read. The input
// comes in blocks of up to 128 bytes, so nothing past the block that holds
// the line's end is read.
void ReadLine();

// For the rest of the run-time library:

// Resets the I/O result and leaves both streams closed.
void StreamsStart();

// Passes what the output stream holds to one write; on failure the I/O
// result is set and the bytes are dropped.
void FlushOutput();

// Closing writes out what the output stream holds; the handles stay open.
void CloseInput();
void CloseOutput();
