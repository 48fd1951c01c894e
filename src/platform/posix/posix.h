// The POSIX side of the platform, beyond the calls in win32.h.
#pragma once

#include "win32.h"

// Notes which standard descriptors the process was started with; anything
// opened later (such as the display connection) must not count as one.
void RecordStandardDescriptors();

// Whether standard output is a terminal, where titles from other programs
// must not carry control sequences.
bool OutputIsTerminal();
