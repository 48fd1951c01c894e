// The platform API: the few Win32 calls this program and its run-time
// library use, declared here rather than taken from <windows.h>, so that
// the same contract can be implemented over POSIX and X11, or by the test
// suite's scripted fake. Each build links exactly one implementation.
//
// winabi.h comes from the build's platform folder: it says how these
// functions are called (stdcall imports on Windows, plain C elsewhere).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "winabi.h"

extern "C" {

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef intptr_t LPARAM;
typedef void *HANDLE;
typedef void *HMODULE;
typedef struct WindowHandle *HWND;
typedef BOOL(WINAPI *WNDENUMPROC)(HWND, LPARAM);

#define TRUE 1
#define FALSE 0

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#define FILE_TYPE_UNKNOWN 0
#define FILE_TYPE_DISK 1
#define FILE_TYPE_CHAR 2
#define FILE_TYPE_PIPE 3

#define ERROR_BROKEN_PIPE 109

// kernel32: standard handles, file I/O and the end of the process.
WINIMPORT HANDLE WINAPI GetStdHandle(DWORD which);
WINIMPORT DWORD WINAPI GetFileType(HANDLE file);
WINIMPORT BOOL WINAPI ReadFile(HANDLE file, void *buffer, DWORD count,
                               DWORD *done, void *overlapped);
WINIMPORT BOOL WINAPI WriteFile(HANDLE file, const void *buffer, DWORD count,
                                DWORD *done, void *overlapped);
WINIMPORT BOOL WINAPI CloseHandle(HANDLE object);
WINIMPORT DWORD WINAPI GetLastError(void);
WINIMPORT DWORD WINAPI GetModuleFileNameA(HMODULE module, char *name,
                                          DWORD size);
[[noreturn]] WINIMPORT void WINAPI ExitProcess(UINT status);

// user32: the top-level windows, their titles, and the OEM code page.
WINIMPORT BOOL WINAPI EnumWindows(WNDENUMPROC callback, LPARAM value);
WINIMPORT int WINAPI GetWindowTextA(HWND window, char *text, int count);
WINIMPORT BOOL WINAPI CharToOemA(const char *source, char *dest);

// Not a Win32 call: the address the executable was loaded at, as the
// linker records it, so that code positions can be reported as offsets.
uintptr_t ModuleBase(void);
}

// Defined by the program: its entry, where every platform's start leads.
extern "C" [[noreturn]] void WINAPI Start(void);
