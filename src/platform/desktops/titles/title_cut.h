// The cut of a title to the caller's count (title_cut.cpp).
#pragma once

#include <stddef.h>

// Where text longer than room bytes is cut: at room, or before the
// character that would not fit whole.
size_t CharacterBoundary(const char *bytes, size_t room);

// Copies a title into text, NUL-terminated, of at most count - 1 bytes,
// ending at its first NUL and cut on a character boundary; returns its
// length.
int CopyTitle(char *text, int count, const char *bytes, size_t length);
