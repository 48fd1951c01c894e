// The cut of a title to the caller's count (title_cut.cpp).
#pragma once

#include <stddef.h>

// Where text longer than room bytes is cut: at room, or before the
// character that would not fit whole.
size_t CharacterBoundary(const char *bytes, size_t room);

// Copies a title up to its first NUL into text, NUL-terminated and cut on a
// character boundary to count - 1 bytes; returns its length.
int CopyTitle(char *text, int count, const char *bytes, size_t length);
