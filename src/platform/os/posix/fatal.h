// A line on standard error: "wintitles: ", the text with its parts (each
// shown as ShowOnErrors shows it, as a peer's may be in one), a line end.
#pragma once

#include <stddef.h>

#include "platform/os/posix/messages.h"

// Writes out the output stream, then the line (cut to fit), and exits with 1.
[[noreturn]] void FatalText(const char *text, std::initializer_list<Part> parts);

void WarnText(const char *text, std::initializer_list<Part> parts);

[[noreturn]] inline void Fatal(SystemFault id) { FatalText(Text(id), {}); }

// Printable characters only, and ASCII at a terminal not UTF-8: in a pipe
// or a file too, as a log is read at a terminal.
void ShowOnErrors(char *text, size_t length);
