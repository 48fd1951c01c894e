#include "platform/os/posix/fatal.h"

#include "platform/os/posix/posix.h"
#include "platform/os/posix/printable.h"

namespace {

// Shown whole, once: the tables' texts are printable ASCII, only parts change.
unsigned Message(char (&message)[512], const char *text, std::initializer_list<Part> parts) {
    unsigned length = 0;
    for (const char *prefix = "wintitles: "; *prefix != 0; prefix++)
        message[length++] = *prefix;
    unsigned filled = Fill(message + length, sizeof message - length, text, parts);
    ShowOnErrors(message + length, filled);
    length += filled;
    message[length++] = '\n';
    return length;
}

} // namespace

void FatalText(const char *text, std::initializer_list<Part> parts) {
    char message[512];
    // cppcheck-suppress uninitvar ; Message writes it before it is read
    unsigned length = Message(message, text, parts);
    FlushOutput();
    DWORD done;
    // Nothing more can be done if standard error is gone too.
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, length, &done, nullptr);
    ExitProcess(1);
}

void WarnText(const char *text, std::initializer_list<Part> parts) {
    char message[512];
    DWORD done;
    // A warning that cannot be written changes nothing else.
    // cppcheck-suppress uninitvar ; Message writes it before it is read
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, Message(message, text, parts), &done,
              nullptr);
}

void ShowOnErrors(char *text, size_t length) {
    ShowPrintable(text, length);
    if (ErrorDestination() == Destination::ByteTerminal)
        ShowAscii(text, length);
}
