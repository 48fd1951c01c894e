// The lines on standard error: "wintitles: ", the text with its parts, a
// line end. Every part, whoever's text it holds, is shown as ShowOnErrors
// shows it, so that none can drive a terminal or break the line.
#pragma once

#include <stddef.h>

#include "platform/os/posix/messages.h"

// Ends the run: what the output stream holds is written out, then the line
// (its text cut to fit, never its line end), and the process exits with 1.
[[noreturn]] void FatalText(const char *text, std::initializer_list<Part> parts);

// Writes the line; the run goes on.
void WarnText(const char *text, std::initializer_list<Part> parts);

[[noreturn]] inline void Fatal(SystemFault id) { FatalText(Text(id), {}); }

// Readies text for standard error as a title is for a terminal: printable
// characters only, and ASCII only at a terminal that is not UTF-8; in a
// pipe or a file alike, as a log is read at a terminal too.
void ShowOnErrors(char *text, size_t length);
