// The POSIX side of the platform, beyond the calls in win32.h.
#pragma once

#include <stddef.h>
#include <stdlib.h>

#include <string>

#include "platform/os/posix/messages.h"
#include "platform/os/posix/utf8.h"
#include "platform/win32.h"

// Notes which standard descriptors the process was started with; anything
// opened later (such as the display connection) must not count as one.
void RecordStandardDescriptors();

// What standard output is: a terminal, where titles from other programs
// must not carry control sequences, of UTF-8 or another character set, or
// a pipe or file, where each must stay one line.
Reader OutputReader();

// Readies text that a peer sent for a message on standard error: printable
// characters only, and ASCII only at a terminal that is not UTF-8.
void ShowOnErrors(char *text, size_t length);

// What GetWindowTextA gives for a window whose title is UTF-8: cut to
// count - 1 bytes on a character boundary, NUL-terminated and readied for
// output (FinishTitleForOutput); empty where the window is gone (no
// title). Returns its length.
int WindowText(char *text, int count, const std::string *title);

// Readies a title of length bytes for standard output (FinishTitle, for
// the output this process has): every side's titles pass through here.
void FinishTitleForOutput(char *text, int length);

// Given by the run-time library (halt_message.cpp there) to the platform
// beneath it, which alone can fail on its own: ends the process with status
// 1, after writing out what the output stream holds, then the message on
// standard error, so that the message never lands inside a line.
[[noreturn]] void HaltWithMessage(const char *message, unsigned length);

// The value of an environment variable where it is set and not empty,
// else NULL: the one rule for whether a variable is set (the desktop
// choice's and the Wayland connection's), since an empty one names nothing.
inline const char *SetVariable(const char *name) {
    const char *value = getenv(name);
    return value != nullptr && *value != 0 ? value : nullptr;
}
