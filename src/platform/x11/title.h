// Turning a title property's bytes into what GetWindowTextA gives.
#pragma once

#include <stddef.h>

// Copies a title into text as a NUL-terminated string of at most count - 1
// bytes: it ends at the first NUL, and a UTF-8 title that must be cut is
// cut before the character that would not fit whole. Returns its length.
int CopyTitle(char *text, int count, const char *bytes, size_t length);
