// The two user32 calls that each desktop side of the Linux build gives, for
// one window system's list; the shared Wayland layer gives them for the
// toplevel lists.
#pragma once

#include "platform/win32.h"

struct Desktop {
    BOOL (*EnumWindows)(WNDENUMPROC callback, LPARAM value);
    int (*GetWindowTextA)(HWND window, char *text, int count);
};

// The bytes kept of a title: a line shows at most 253, each from a byte or more kept.
constexpr size_t KeptTitleBytes = 256;
