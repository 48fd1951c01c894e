// The two user32 calls each desktop side gives, and the limits it keeps to.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/win32.h"

struct Desktop {
    BOOL (*EnumWindows)(WNDENUMPROC callback, LPARAM value);
    int (*GetWindowTextA)(HWND window, char *text, int count);
};

// A build define's number, as the messages quote it.
consteval uint64_t Decimal(const char *digits) {
    uint64_t value = 0;
    for (; *digits != 0; digits++)
        value = value * 10 + static_cast<uint64_t>(*digits - '0');
    return value;
}

// More than main.cpp's 253, with the NUL, so that the cut is the caller's.
constexpr size_t KeptTitleBytes = 256;

// The most kept of each thing a peer sends: windows, toplevels, titles...
constexpr size_t MaxKeptObjects = Decimal(MAX_WAYLAND_OBJECTS);
