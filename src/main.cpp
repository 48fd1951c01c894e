// wintitles: lists the titles of the top-level windows, one per line, then
// waits for one line on standard input.
#include "rtl/run.h"
#include "rtl/streams.h"

// Writes the title of one top-level window as a line of standard output.
// Windows without a title give no line; the enumeration always continues,
// unless the line could not be written, which ends the run in IoCheck.
BOOL WINAPI ReportWindowTitle(HWND window, LPARAM) {
    char TitleBuffer[255];
    // A window that vanished may leave the buffer untouched: start empty.
    TitleBuffer[0] = 0;
    GetWindowTextA(window, TitleBuffer, sizeof TitleBuffer - 1);
    if (TitleBuffer[0] == 0)
        return TRUE;

    // The line is written from a length-prefixed string of at most 255 bytes:
    // one length byte, then the title up to its NUL.
    unsigned char TitleLine[256];
    unsigned length = 0;
    while (length < 255 && TitleBuffer[length] != 0) {
        TitleLine[1 + length] = static_cast<unsigned char>(TitleBuffer[length]);
        length++;
    }
    TitleLine[0] = static_cast<unsigned char>(length);

    WriteChars(reinterpret_cast<const char *>(TitleLine + 1), TitleLine[0]);
    WriteLineEnd();
    IoCheck();
    return TRUE;
}

// The entry: the command line is not read, and the run ends the process.
extern "C" [[noreturn]] void WINAPI Start() {
    IsConsole = true;
    RtlStart();
    EnumWindows(ReportWindowTitle, 0);
    ReadLine();
    IoCheck();
    RtlEnd();
}
