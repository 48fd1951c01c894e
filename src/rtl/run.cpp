/*
 * Takes a run from its start to its exit and turns a stored I/O code into a report. RtlStart has
 * to come first; stream operations then leave their failures in IoResult, and IoCheck passes a
 * nonzero one to RaiseIoError, which writes the report to standard error and ends through Halt.
 * RtlEnd makes the same check after the last write-out, while Halt skips it, so a failure while
 * reporting cannot start a second report.
 */
#include "rtl/run.h"

#include "line_end.h"
#include "rtl/streams.h"

bool IsConsole;
UINT ExitCode;

namespace {

// Appends to the caller's buffer and cuts what does not fit. out[length] holds the terminator, so
// size must be at least 1: with size 4, "abcde" leaves "abc" and length 3.
struct ReportText {
    char *out;
    unsigned size;
    unsigned length;

    void Add(const char *text, unsigned count) {
        for (unsigned i = 0; i < count && length + 1 < size; i++)
            out[length++] = text[i];
        out[length] = 0;
    }
    void Add(const char *text) {
        unsigned count = 0;
        while (text[count] != 0)
            count++;
        Add(text, count);
    }
    void AddDecimal(int32_t value) {
        // Filled from the end; the longest value, -2147483648, takes 11 places.
        char digits[12];
        unsigned at = sizeof digits;
        // Work on the magnitude as unsigned so that INT32_MIN is printed too.
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value)
                                       : static_cast<uint32_t>(value);
        do {
            digits[--at] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            digits[--at] = '-';
        Add(digits + at, sizeof digits - at);
    }
    void AddHex8(uint32_t value) {
        char digits[8];
        for (int i = 7; i >= 0; i--) {
            digits[i] = "0123456789ABCDEF"[value & 15];
            value >>= 4;
        }
        Add(digits, 8);
    }
};

const char *IoMessage(DWORD code) {
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return nullptr;
    }
}

// The longest path either platform gives (Windows: 32,767), so the name at
// its end is never cut; zero-filled storage needs no file space or stack probe.
char ModulePath[32768];

void AddModuleName(ReportText &report) {
    char *path = ModulePath;
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof ModulePath);
    if (length >= sizeof ModulePath)
        length = sizeof ModulePath - 1;
    // Moves past each separator, so "C:\dir\a.exe" ends with start at 7 and adds "a.exe".
    unsigned start = 0;
    for (unsigned i = 0; i < length; i++)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':')
            start = i + 1;
    report.Add(path + start, length - start);
}

[[noreturn]] void RaiseIoError(DWORD code, uint32_t offset) {
    // Sends buffered output ahead of the report. This may change IoResult, but the report uses the
    // code passed in.
    FlushOutput();
    char report[512];
    unsigned length = FormatIoReport(report, sizeof report, code, offset);
    CharToOemA(report, report);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD done;
    WriteFile(error, report, length, &done, nullptr);
    WriteFile(error, LINE_END, sizeof LINE_END - 1, &done, nullptr);
    Halt(1);
}

} // namespace

unsigned FormatIoReport(char *out, unsigned size, DWORD code, uint32_t offset) {
    ReportText report = {out, size, 0};
    report.Add("Exception EInOutError in module ");
    AddModuleName(report);
    report.Add(" at ");
    report.AddHex8(offset);
    report.Add("." LINE_END);
    unsigned messageStart = report.length;
    // Code 2 gives "File not found."; 104 has no text here and gives "I/O error 104."
    if (const char *message = IoMessage(code)) {
        report.Add(message);
    } else {
        report.Add("I/O error ");
        report.AddDecimal(static_cast<int32_t>(code));
    }
    if (report.length > messageStart && out[report.length - 1] != '.')
        report.Add(".");
    report.Add(LINE_END);
    return report.length;
}

void RtlStart() {
    ExitCode = 0;
    StreamsStart();
}

void IoCheck() {
    DWORD code = IoResult;
    if (code == 0)
        return;
    // Subtracting the load address makes the reported position independent of where the module was
    // loaded.
    uintptr_t at = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    RaiseIoError(code, static_cast<uint32_t>(at - ModuleBase()));
}

void RtlEnd() {
    CloseInput();
    // A final block that cannot be written must not pass for the whole list.
    CloseOutput();
    IoCheck();
    ExitProcess(ExitCode);
}

void Halt(UINT status) {
    ExitCode = status;
    CloseInput();
    CloseOutput();
    ExitProcess(ExitCode);
}
