// A scripted platform for the unit tests: windows with titles, standard
// handles of any file type, input delivered in chosen chunks, writes that
// fail on cue, and a log of every platform call in the order it was made.
// ExitProcess throws ProcessExit, so a test sees the end of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

struct ProcessExit {
    UINT status;
};

// One ReadFile call's answer: its bytes, or a failure with an error code.
struct ReadStep {
    std::string bytes;
    DWORD error = 0;
};

struct FakeFile {
    DWORD type = FILE_TYPE_DISK;
    // Everything written, and the size of each successful WriteFile.
    std::string written;
    std::vector<unsigned> writes;
    // Zero-based WriteFile call numbers on this file that fail, and the
    // error code each sets.
    std::vector<std::pair<unsigned, DWORD>> failures;
    // Zero-based WriteFile call numbers that succeed but take no bytes.
    std::vector<unsigned> shortWrites;
    unsigned writeCalls = 0;
    // What ReadFile delivers, call by call; past the end it reads 0 bytes.
    std::vector<ReadStep> reads;
    // Every ReadFile call, scripted or past the script.
    unsigned readCalls = 0;
    bool closed = false;
};

struct FakeSystem {
    FakeFile input, output, error;
    // What GetStdHandle answers for each stream, by default the files above.
    HANDLE inputHandle, outputHandle, errorHandle;
    std::vector<std::string> titles;
    std::string modulePath = "C:\\Program Files\\wintitles\\wintitles.exe";
    std::vector<std::string> log;

    FakeSystem();
};

// The handles of the three fake files.
HANDLE FakeHandle(int stream);

// The system the platform calls act on while a test runs.
extern FakeSystem *Fake;

// Called when the program misuses the platform; aborts unless replaced.
extern void (*FakeViolation)(const std::string &what);

// Runs the program's entry on the system and returns its exit status.
UINT RunProgram(FakeSystem &system);
