// State in zero-initialised globals that RtlStart sets: no static
// constructors, and the unit tests can restart it.
#pragma once

#include "platform/win32.h"

// Set by the entry; nothing reads it, as every report goes to standard error.
extern bool IsConsole;
extern UINT ExitCode;  // 0 until the failure path sets it to 1

void RtlStart();

// On a nonzero I/O result, the failure report and exit status 1. The report
// names the address this call returns to, so it must stay a real call.
[[gnu::noinline]] void IoCheck();

[[noreturn]] void RtlEnd();  // the last write-out checked, then ExitCode
[[noreturn]] void Halt(UINT status);  // the last write-out unchecked

// The failure report for an I/O code at an offset from the load address: two
// lines in the platform's line end, NUL-ended; returns its length.
unsigned FormatIoReport(char *out, unsigned size, DWORD code, uint32_t offset);
