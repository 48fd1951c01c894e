// The Windows system error code for an errno value, so that reports read
// the same on every platform.
#pragma once

#include "platform/win32.h"

DWORD WindowsError(int error);
