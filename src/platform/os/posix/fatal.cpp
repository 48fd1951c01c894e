#include "platform/os/posix/posix.h"

namespace {

// "wintitles: ", the text with its parts, and a line end: the text is cut
// to fit, never the line end.
unsigned Message(char (&message)[512], const char *text, std::initializer_list<Part> parts) {
    unsigned length = 0;
    for (const char *prefix = "wintitles: "; *prefix != 0; prefix++)
        message[length++] = *prefix;
    length += Fill(message + length, sizeof message - length, text, parts);
    message[length++] = '\n';
    return length;
}

} // namespace

void Fatal(Fault id, std::initializer_list<Part> parts) {
    char message[512];
    // cppcheck-suppress uninitvar ; Message writes it before it is read
    HaltWithMessage(message, Message(message, Text(id), parts));
}

void Warn(Warning id, std::initializer_list<Part> parts) {
    char message[512];
    DWORD done;
    // A warning that cannot be written changes nothing else.
    // cppcheck-suppress uninitvar ; Message writes it before it is read
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, Message(message, Text(id), parts), &done,
              nullptr);
}
