// The two user32 calls that each desktop side of the Linux build gives, for
// one window system's list; the shared Wayland layer gives them for the
// toplevel lists.
#pragma once

#include <stddef.h>

#include "platform/win32.h"

// The bytes of a title kept: more than the 253 a line shows, so the line is the whole title's.
constexpr size_t KeptTitleBytes = 256;

struct Desktop {
    BOOL (*EnumWindows)(WNDENUMPROC callback, LPARAM value);
    int (*GetWindowTextA)(HWND window, char *text, int count);
};
