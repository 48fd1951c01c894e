// The output filter (output_filter.cpp): changes bytes in place and keeps
// the length, so that the cut stays where it was.
#pragma once

#include <stddef.h>

#include "platform/os/posix/posix.h"

// Readies a title for where it goes: at a terminal printable characters
// only (ASCII at one that is not UTF-8), elsewhere each line end a space.
void FinishTitle(char *text, size_t length, Destination destination);
