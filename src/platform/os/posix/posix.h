// The POSIX side of the platform, beyond the calls in win32.h.
#pragma once

#include <stddef.h>
#include <stdlib.h>

#include "platform/win32.h"

// Notes which standard descriptors the process was started with; anything
// opened later (such as the display connection) must not count as one.
void RecordStandardDescriptors();

// Where an output goes, as text from other programs must be readied for it.
enum class Reader {
    Lines,         // a pipe or a file: one line a window, bytes exact
    Utf8Terminal,  // a terminal whose character set is UTF-8
    ByteTerminal,  // a terminal of any other character set
};

// What standard output is: a terminal, where titles from other programs
// must not carry control sequences, of UTF-8 or another character set, or
// a pipe or file, where each must stay one line.
Reader OutputReader();

// The same of standard error, where a message may carry a peer's text.
Reader ErrorReader();

// Whether a locale's name, such as "en_US.UTF-8" or "de_DE.utf8", names
// UTF-8 as its character set; "C", "POSIX" and names without one do not.
bool NamesUtf8(const char *locale);

// The one call up (rtl/streams.h), for a fault to write out the output
// first: any other way adds to the files wintitles.exe shares.
void FlushOutput();

// The value of an environment variable where it is set and not empty,
// else NULL: the one rule for whether a variable is set (the desktop
// choice's and the Wayland connection's), since an empty one names nothing.
inline const char *SetVariable(const char *name) {
    const char *value = getenv(name);
    return value != nullptr && *value != 0 ? value : nullptr;
}
