// The run-time library: the start and end of the run, the standard text
// streams, the I/O result and the failure report. It allocates nothing and
// keeps all its state in zero-initialised globals set up by RtlStart, so it
// needs no static constructors and can be restarted by the unit tests.
#pragma once

#include "platform/win32.h"

// The console flag, set by the program's entry before anything else. Nothing
// reads it: this library writes every failure report to standard error and
// has no message box.
extern bool IsConsole;

// The process's exit code: 0 until the failure path sets it to 1.
extern UINT ExitCode;

// The I/O result shared by all streams: 0 when all is well, else the code
// of the last failed stream operation.
extern DWORD IoResult;

// Leaves every standard stream closed; each opens on its first use.
void RtlStart();

// Standard output: write bytes unchanged, then end the line as the
// platform's text does (line_end.h: CR LF on Windows, LF on Linux).
void WriteChars(const char *chars, unsigned count);
void WriteLineEnd();

// Standard input: read and discard one line, ended by LF, CR LF, a Ctrl+Z
// character (left unread), the end of the input or a failed read. The input
// comes in blocks of up to 128 bytes, so nothing past the block that holds
// the line's end is read.
void ReadLine();

// The status test. On a nonzero I/O result it writes the failure report and
// ends the process with status 1; the report names the position this call
// returns to, so it must stay a real call.
[[gnu::noinline]] void IoCheck();

// The normal end: closes the streams (input, output, error) and exits with
// ExitCode. The output stream's final write-out is checked like any other
// stream operation.
[[noreturn]] void RtlEnd();

// Ends the process with the given status after closing the streams; what
// the output stream holds is written out first, its result ignored.
[[noreturn]] void Halt(UINT status);

// Formats the failure report for an I/O code found by the status test at
// the given offset from the load address. Returns the report's length; the
// text is NUL-terminated and each of its two lines ends in the platform's
// line end. Exposed for the tests.
unsigned FormatIoReport(char *out, unsigned size, DWORD code, uint32_t offset);
