/*
 * Answers the program's platform calls from the FakeSystem that Fake points to, and records there
 * what was called and written. RunProgram installs the system and enters the program; handles lead
 * through FileOf to one of three scripted files, whose call counters choose the next answer. A
 * scripted failure leaves its code in LastError for GetLastError to return. ExitProcess throws,
 * and RunProgram catches that to obtain the status.
 */
#include "tests/fake/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "rtl/run.h"
#include "rtl/streams.h"

// Supplied by the linker at the start of the image. Only its address matters; the char itself is
// not read.
extern "C" char __executable_start;

// Still set after RunProgram returns, so a later FormatIoReport call can get the module path; the
// system must outlive such calls.
FakeSystem *Fake;

// Without a test framework to tell, a misuse of the platform is fatal, so
// that a fuzzer reports it.
void (*FakeViolation)(const std::string &what) = [](const std::string &what) {
    fprintf(stderr, "fake platform: %s\n", what.c_str());
    abort();
};

namespace {

// Successful calls leave it unchanged, so it is meaningful only straight after a failure.
DWORD LastError;

// Returns to the caller if a replaced FakeViolation returns, so the code after a Require must cope
// with the misuse.
void Require(bool holds, const std::string &what) {
    if (!holds)
        FakeViolation(what);
}

const char *StreamName(HANDLE handle) {
    if (handle == FakeHandle(0)) return "input";
    if (handle == FakeHandle(1)) return "output";
    if (handle == FakeHandle(2)) return "error";
    return "other";
}

// Compares with the fixed fake handles, not with the system's handle fields. A test that puts
// another value in outputHandle therefore gets a handle with no file: its type is unknown and
// writes to it fail.
FakeFile *FileOf(HANDLE handle) {
    if (handle == FakeHandle(0)) return &Fake->input;
    if (handle == FakeHandle(1)) return &Fake->output;
    if (handle == FakeHandle(2)) return &Fake->error;
    return nullptr;
}

void Log(std::string entry) { Fake->log.push_back(std::move(entry)); }

} // namespace

HANDLE FakeHandle(int stream) {
    // Starting at 0x100 keeps the handles apart from null and INVALID_HANDLE_VALUE; stream 2 gets
    // 0x102.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x100 + stream));
}

FakeSystem::FakeSystem()
    : inputHandle(FakeHandle(0)), outputHandle(FakeHandle(1)),
      errorHandle(FakeHandle(2)) {
    output.type = FILE_TYPE_DISK;
    error.type = FILE_TYPE_CHAR;
}

UINT RunProgram(FakeSystem &system) {
    Fake = &system;
    LastError = 0;
    // The caught exception is what supplies the return value, so the entry has to end in
    // ExitProcess and not return.
    try {
        Start();
    } catch (const ProcessExit &exit) {
        return exit.status;
    }
}

extern "C" {

HANDLE GetStdHandle(DWORD which) {
    switch (which) {
    case STD_INPUT_HANDLE: Log("GetStdHandle input"); return Fake->inputHandle;
    case STD_OUTPUT_HANDLE: Log("GetStdHandle output"); return Fake->outputHandle;
    case STD_ERROR_HANDLE: Log("GetStdHandle error"); return Fake->errorHandle;
    }
    FakeViolation("GetStdHandle(" + std::to_string(which) + ")");
    return INVALID_HANDLE_VALUE;
}

DWORD GetFileType(HANDLE handle) {
    Log(std::string("GetFileType ") + StreamName(handle));
    FakeFile *file = FileOf(handle);
    return file != nullptr && !file->closed ? file->type : FILE_TYPE_UNKNOWN;
}

BOOL ReadFile(HANDLE handle, void *buffer, DWORD count, DWORD *done, void *overlapped) {
    Log(std::string("ReadFile ") + StreamName(handle));
    Require(overlapped == nullptr, "ReadFile with an OVERLAPPED");
    // Tied to BufferSize in streams.cpp; a change there needs one here.
    Require(count == 128, "ReadFile of " + std::to_string(count) + " bytes");
    FakeFile *file = FileOf(handle);
    *done = 0;
    if (file == nullptr || file->closed) {
        LastError = 6;
        return FALSE;
    }
    // Counts the call before deciding, so reads past the script are counted too. With two steps,
    // the third call compares 2 with 2, delivers 0 bytes and leaves readCalls at 3.
    if (file->readCalls++ >= file->reads.size())
        return TRUE;
    const ReadStep &step = file->reads[file->readCalls - 1];
    if (step.error != 0) {
        LastError = step.error;
        return FALSE;
    }
    Require(step.bytes.size() <= count, "a scripted chunk larger than the read");
    step.bytes.copy(static_cast<char *>(buffer), count);
    *done = static_cast<DWORD>(std::min<size_t>(step.bytes.size(), count));
    return TRUE;
}

BOOL WriteFile(HANDLE handle, const void *buffer, DWORD count, DWORD *done, void *overlapped) {
    Log(std::string("WriteFile ") + StreamName(handle) + " " + std::to_string(count));
    Require(overlapped == nullptr, "WriteFile with an OVERLAPPED");
    FakeFile *file = FileOf(handle);
    *done = 0;
    if (file == nullptr || file->closed) {
        LastError = 6;
        return FALSE;
    }
    // Failed and short writes use up a number as well: a failure listed at 1 hits the second call,
    // whatever the first one did.
    unsigned call = file->writeCalls++;
    for (auto [at, error] : file->failures)
        if (at == call) {
            LastError = error;
            return FALSE;
        }
    // Reports success with 0 bytes done, which FlushOutput turns into code 101.
    if (std::find(file->shortWrites.begin(), file->shortWrites.end(), call) !=
        file->shortWrites.end())
        return TRUE;
    file->written.append(static_cast<const char *>(buffer), count);
    file->writes.push_back(count);
    *done = count;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
    Log(std::string("CloseHandle ") + StreamName(handle));
    // Later reads and writes on the file fail, and its type becomes unknown.
    if (FakeFile *file = FileOf(handle))
        file->closed = true;
    return TRUE;
}

DWORD GetLastError(void) { return LastError; }

DWORD GetModuleFileNameA(HMODULE module, char *name, DWORD size) {
    Require(module == nullptr, "GetModuleFileNameA of another module");
    // Like Windows: a name that does not fit is cut and not terminated.
    DWORD length = static_cast<DWORD>(std::min<size_t>(Fake->modulePath.size(), size));
    Fake->modulePath.copy(name, length);
    if (length < size)
        name[length] = 0;
    // A result equal to size tells the caller that the name was cut: an 8-character path in a
    // 5-byte buffer returns 5.
    return length;
}

void ExitProcess(UINT status) {
    Log("ExitProcess " + std::to_string(status));
    throw ProcessExit{status};
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM value) {
    Log("EnumWindows");
    Require(value == 0, "EnumWindows with an application value");
    for (size_t i = 0; i < Fake->titles.size(); i++)
        if (!callback(reinterpret_cast<HWND>(i + 1), value))
            break;
    return TRUE;
}

int GetWindowTextA(HWND window, char *text, int count) {
    size_t index = reinterpret_cast<size_t>(window) - 1;
    Log("GetWindowTextA " + std::to_string(index));
    Require(count == 254, "GetWindowTextA with count " + std::to_string(count));
    const std::string &title = Fake->titles.at(index);
    // count includes the terminator, so 254 allows at most 253 characters of the title.
    size_t length = std::min<size_t>(title.size(), count - 1);
    title.copy(text, length);
    text[length] = 0;
    return static_cast<int>(length);
}

// Code page 1252 to 437 for the one letter the tests use; other bytes are
// kept, which is enough to see that the whole report was converted.
BOOL CharToOemA(const char *source, char *dest) {
    Log("CharToOemA");
    Require(source == dest, "the report is converted in place");
    // Replaces byte for byte, so the length RaiseIoError took before the conversion still holds
    // for its write.
    for (; *source != 0; source++, dest++)
        *dest = *source == '\xE9' ? '\x82' : *source;
    *dest = 0;
    return TRUE;
}

uintptr_t ModuleBase(void) { return reinterpret_cast<uintptr_t>(&__executable_start); }

} // extern "C"
