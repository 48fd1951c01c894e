// Errors are sticky: after one, nothing is done until the status test, so
// nothing is written after a lost block and no handle is opened twice.
#include "rtl/streams.h"

#include "line_end.h"

// Shared by both streams: a failed read also stops later writes. Only StreamsStart sets it back to
// 0.
DWORD IoResult;

namespace {

constexpr unsigned BufferSize = 128;

constexpr DWORD ErrorInputNotOpen = 104;
constexpr DWORD ErrorOutputNotOpen = 105;
constexpr DWORD ErrorDiskFull = 101;

// count is the number of bytes waiting in buffer. It is below BufferSize between calls, because
// WriteChars flushes a full buffer at once and a flush empties it even on failure.
struct OutputStream {
    HANDLE handle;
    DWORD type;
    unsigned count;
    bool open;
    char buffer[BufferSize];
};

// The unread bytes run from position up to length; equal values mean the buffer is empty. Once
// ended is set, no further read is made until the stream is opened anew.
struct InputStream {
    HANDLE handle;
    unsigned position;
    unsigned length;
    bool open;
    bool ended;
    char buffer[BufferSize];
};

OutputStream Output;
InputStream Input;

bool OpenOutput() {
    if (Output.open)
        return true;
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE) {
        IoResult = ErrorOutputNotOpen;
        return false;
    }
    DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN) {
        CloseHandle(handle);
        IoResult = ErrorOutputNotOpen;
        return false;
    }
    Output.handle = handle;
    Output.type = type;
    Output.count = 0;
    Output.open = true;
    return true;
}

bool OpenInput() {
    if (Input.open)
        return true;
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (handle == INVALID_HANDLE_VALUE) {
        IoResult = ErrorInputNotOpen;
        return false;
    }
    Input.handle = handle;
    Input.position = 0;
    Input.length = 0;
    Input.ended = false;
    Input.open = true;
    return true;
}

// The next character, unconsumed, with one read where the buffer is empty;
// -1 at the end (0 bytes, a broken pipe or Ctrl+Z) or after a failed read.
int PeekInput() {
    if (Input.position == Input.length) {
        if (Input.ended)
            return -1;
        DWORD got = 0;
        if (!ReadFile(Input.handle, Input.buffer, BufferSize, &got, nullptr)) {
            DWORD error = GetLastError();
            // A broken pipe means the writing side has closed, so it counts as the end of input
            // and leaves IoResult alone.
            if (error != ERROR_BROKEN_PIPE)
                IoResult = error;
            Input.ended = true;
            return -1;
        }
        if (got == 0) {
            Input.ended = true;
            return -1;
        }
        Input.position = 0;
        Input.length = got < BufferSize ? got : BufferSize;
    }
    // Through unsigned char, byte 0xFF becomes 255 and cannot be mistaken for the -1 that marks
    // the end.
    unsigned char c = static_cast<unsigned char>(Input.buffer[Input.position]);
    return c == 26 ? -1 : c;
}

} // namespace

void StreamsStart() {
    IoResult = 0;
    Output.open = false;
    Input.open = false;
}

// Does not look at IoResult, so output buffered before a failed read can still be written on the
// way out.
void FlushOutput() {
    if (!Output.open || Output.count == 0)
        return;
    DWORD done = 0;
    if (!WriteFile(Output.handle, Output.buffer, Output.count, &done, nullptr))
        IoResult = GetLastError();
    else if (done != Output.count)
        IoResult = ErrorDiskFull;
    // Cleared after a failure too, so the flush at closing does not send the same block again.
    Output.count = 0;
}

void CloseInput() { Input.open = false; }

void CloseOutput() {
    FlushOutput();
    Output.open = false;
}

void WriteChars(const char *chars, unsigned count) {
    if (IoResult != 0 || !OpenOutput())
        return;
    // With an empty buffer, 300 bytes go out as two blocks of 128 and leave 44 waiting.
    while (count > 0) {
        unsigned room = BufferSize - Output.count;
        unsigned take = count < room ? count : room;
        for (unsigned i = 0; i < take; i++)
            Output.buffer[Output.count + i] = chars[i];
        Output.count += take;
        chars += take;
        count -= take;
        if (Output.count == BufferSize) {
            FlushOutput();
            if (IoResult != 0)
                return;
        }
    }
}

void WriteLineEnd() {
    WriteChars(LINE_END, sizeof LINE_END - 1);
    // On a character device each line appears as soon as it ends; for other types it waits for a
    // full buffer or the close.
    if (IoResult == 0 && Output.open && Output.type == FILE_TYPE_CHAR)
        FlushOutput();
}

void ReadLine() {
    if (IoResult != 0 || !OpenInput())
        return;
    for (;;) {
        int c = PeekInput();
        if (c < 0)
            return;
        Input.position++;
        if (c == '\n')
            return;
        // When CR is the last byte of a block, this peek makes another read to see whether LF
        // follows. If that finds the end or fails, the next pass gets -1 and returns.
        if (c == '\r' && PeekInput() == '\n') {
            Input.position++;
            return;
        }
        // A lone CR is part of the line; what follows it is read again.
    }
}
