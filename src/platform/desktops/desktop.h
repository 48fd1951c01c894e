// What every desktop side of the Linux build gives and keeps to: the two
// user32 calls for one window system's list, and the limits of a listing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/win32.h"

struct Desktop {
    BOOL (*EnumWindows)(WNDENUMPROC callback, LPARAM value);
    int (*GetWindowTextA)(HWND window, char *text, int count);
};

// The number that a build define's digits say (DEADLINE_SECONDS and the
// like): the code keeps to what its messages quote.
consteval uint64_t Decimal(const char *digits) {
    uint64_t value = 0;
    for (; *digits != 0; digits++)
        value = value * 10 + static_cast<uint64_t>(*digits - '0');
    return value;
}

// The bytes kept of a title, its NUL among them: more than main.cpp's
// 253 asks for, so that the cut is the caller's.
constexpr size_t KeptTitleBytes = 256;

// The most of each thing a peer sends that is kept: windows, toplevels,
// globals, titles, stacking entries.
constexpr size_t MaxKeptObjects = Decimal(MAX_WAYLAND_OBJECTS);
