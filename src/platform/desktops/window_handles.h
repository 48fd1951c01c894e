// A listed window's handle, and a Wayland side's listener data for it, is
// its index plus one, so that none is NULL.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/win32.h"

inline HWND IndexHandle(size_t index) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(index) + 1);
}

// NULL gives SIZE_MAX, past the end of every list.
inline size_t HandleIndex(const void *handle) { return reinterpret_cast<uintptr_t>(handle) - 1; }
