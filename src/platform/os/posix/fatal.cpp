#include <initializer_list>

#include "platform/os/posix/posix.h"

namespace {

// "wintitles: ", the parts, and a line end: the text is cut to fit, never
// the line end.
unsigned Message(char (&message)[512], std::initializer_list<const char *> parts) {
    unsigned length = 0;
    for (const char *prefix = "wintitles: "; *prefix != 0; prefix++)
        message[length++] = *prefix;
    for (const char *part : parts)
        for (; *part != 0 && length < sizeof message - 1; part++)
            message[length++] = *part;
    message[length++] = '\n';
    return length;
}

} // namespace

void Fatal(const char *what, const char *detail, const char *more, const char *last) {
    char message[512];
    // cppcheck-suppress uninitvar ; Message writes it before it is read
    HaltWithMessage(message, Message(message, {what, detail, more, last}));
}

void Warn(const char *what, const char *detail) {
    char message[512];
    DWORD done;
    // A warning that cannot be written changes nothing else.
    // cppcheck-suppress uninitvar ; Message writes it before it is read
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, Message(message, {what, detail}), &done,
              nullptr);
}
