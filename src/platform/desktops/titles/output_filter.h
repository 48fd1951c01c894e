// The output filter (output_filter.cpp).
#pragma once

#include <stddef.h>

#include "platform/os/posix/posix.h"

// Readies a title in place, keeping its length, so that none drives a
// terminal or ends its line early.
void FinishTitle(char *text, size_t length, Destination destination);
