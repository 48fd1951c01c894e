// The POSIX side of the platform, beyond the calls in win32.h.
#pragma once

#include "win32.h"

// Notes which standard descriptors the process was started with; anything
// opened later (such as the display connection) must not count as one.
void RecordStandardDescriptors();

// Whether standard output is a terminal, where titles from other programs
// must not carry control sequences.
bool OutputIsTerminal();

// Ends the run for a fault of the window system: what the output stream
// holds is written out, then the line "wintitles: WHAT DETAIL MORE" on
// standard error (the text cut to fit, never its line end), and the
// process exits with status 1.
[[noreturn]] void Fatal(const char *what, const char *detail = "", const char *more = "");

// One line "wintitles: WHAT" on standard error; the run goes on.
void Warn(const char *what);
