#include <initializer_list>

#include "posix.h"
#include "rtl.h"

namespace {

// "wintitles: WHAT DETAIL" and a line end, cut to fit.
unsigned Message(char (&message)[512], const char *what, const char *detail) {
    unsigned length = 0;
    for (const char *part : {"wintitles: ", what, detail, "\n"})
        for (; *part != 0 && length < sizeof message; part++)
            message[length++] = *part;
    return length;
}

} // namespace

void Fatal(const char *what, const char *detail) {
    char message[512];
    HaltWithMessage(message, Message(message, what, detail));
}

void Warn(const char *what) {
    char message[512];
    DWORD done;
    // A warning that cannot be written changes nothing else.
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, Message(message, what, ""), &done,
              nullptr);
}
