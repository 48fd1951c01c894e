// The window handles of the sides that hold their windows in a list: a
// window's handle is its index plus one, so that none is NULL. A Wayland
// side's listener data, which names a window in the same list, is its
// handle too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/win32.h"

inline HWND IndexHandle(size_t index) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(index) + 1);
}

// The index of a handle (or listener data) that IndexHandle gave. NULL,
// which names no window, gives SIZE_MAX, past the end of every list.
inline size_t HandleIndex(const void *handle) { return reinterpret_cast<uintptr_t>(handle) - 1; }
