#pragma once

#include "platform/win32.h"

extern DWORD IoResult;  // 0, or the code of the last failed stream operation

// Standard output: bytes unchanged, and the platform's line end (line_end.h).
void WriteChars(const char *chars, unsigned count);
void WriteLineEnd();

// Reads and drops one line, ended by LF, CR LF, Ctrl+Z (left unread), the
// end or a failed read; in blocks of 128, so nothing past the line's is read.
void ReadLine();

// For the rest of the run-time library (the output's close writes it out).
void StreamsStart();
void FlushOutput();  // one write; on failure the bytes are dropped
void CloseInput();
void CloseOutput();
