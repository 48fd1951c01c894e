// The POSIX side of the platform, beyond the calls in win32.h.
#pragma once

#include <stddef.h>
#include <stdlib.h>

#include "platform/win32.h"

// Notes the standard descriptors the process was started with, before
// anything opened later (a display connection) could pass for one.
void RecordStandardDescriptors();

// Where an output goes, which text from other programs is readied for.
enum class Destination {
    Lines,         // a pipe or a file: one line a window, bytes exact
    Utf8Terminal,  // a terminal whose character set is UTF-8
    ByteTerminal,  // a terminal of any other character set
};

Destination OutputDestination();
Destination ErrorDestination();

// Whether a locale's name ("en_US.UTF-8", "de_DE.utf8") names UTF-8.
bool NamesUtf8(const char *locale);

// The one call up (rtl/streams.h), for a fault to write out the output
// first: any other way adds to the files wintitles.exe shares.
void FlushOutput();

// A variable's value, or NULL where it is unset or empty: the one rule for
// whether a variable is set, since an empty one names nothing.
inline const char *SetVariable(const char *name) {
    const char *value = getenv(name);
    return value != nullptr && *value != 0 ? value : nullptr;
}
