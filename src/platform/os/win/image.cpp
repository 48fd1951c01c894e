// The linker places the DOS header of the image at its load address.
#include "platform/win32.h"

extern "C" char __ImageBase;

uintptr_t ModuleBase(void) { return reinterpret_cast<uintptr_t>(&__ImageBase); }
