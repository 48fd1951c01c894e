#include "platform/os/posix/posix.h"
#include "platform/os/posix/printable.h"

namespace {

// "wintitles: ", the text with its parts, and a line end: the text is cut
// to fit, never the line end. The whole text is shown as a peer's is,
// once, here: the table's own texts are printable ASCII, so only the
// parts can change, and every message's every part passes through.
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

void ShowOnErrors(char *text, size_t length) {
    ShowPrintable(text, length);
    if (ErrorDestination() == Destination::ByteTerminal)
        ShowAscii(text, length);
}
