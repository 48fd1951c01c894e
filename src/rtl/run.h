// The run-time library's run: its start and end, the status test and the
// failure report (the streams are streams.h's). It allocates nothing and
// keeps its state in zero-initialised globals set up by RtlStart, so it
// needs no static constructors and the unit tests can restart it.
#pragma once

#include "platform/win32.h"

// The console flag, set by the program's entry before anything else. Nothing
// reads it: this library writes every failure report to standard error and
// has no message box.
extern bool IsConsole;

// The process's exit code: 0 until the failure path sets it to 1.
extern UINT ExitCode;

// Leaves every standard stream closed; each opens on its first use.
void RtlStart();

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
