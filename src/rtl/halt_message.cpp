// The end for a fault of the platform beneath the program. Only platforms
// that can fail on their own (the Linux desktops) link it: the Windows
// linker keeps every function it is given, called or not.
#include "platform/os/posix/posix.h"
#include "rtl/rtl.h"
#include "rtl/streams.h"

void HaltWithMessage(const char *message, unsigned length) {
    FlushOutput();
    DWORD done;
    // Nothing more can be done if standard error is gone too.
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, length, &done, nullptr);
    Halt(1);
}
