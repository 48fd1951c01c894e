// The kernel32 calls over POSIX file descriptors. A handle is its
// descriptor plus one, so that no valid handle is NULL.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/os/posix/errors.h"
#include "platform/os/posix/posix.h"

namespace {

DWORD LastError;
bool StandardOpen[3];
int Terminal[3] = {-1, -1, -1};  // a Destination once asked, else -1

int Descriptor(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}

HANDLE HandleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);
}

BOOL Fail(int error) {
    LastError = WindowsError(error);
    return FALSE;
}

// Some parents hand over non-blocking descriptors: an operation that would
// block waits until it can go on; false (errno set) where waiting fails.
bool Wait(int descriptor, short events) {
    struct pollfd ready = {descriptor, events, 0};
    for (;;) {
        int result = poll(&ready, 1, -1);
        if (result > 0 || (result < 0 && errno != EINTR))
            return result > 0;
    }
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The locale's name, by POSIX's order, rather than setlocale: that would
// read locale files at every start, and where the named locale is not
// installed answer ASCII for a terminal that the name says is UTF-8.
bool LocaleIsUtf8() {
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *name = getenv(variable);
        if (name != nullptr && *name != 0)
            return NamesUtf8(name);
    }
    return false;
}

Destination DestinationOf(int fd) {
    if (Terminal[fd] < 0) {
        Destination destination = !StandardOpen[fd] || !isatty(fd) ? Destination::Lines
                                  : LocaleIsUtf8() ? Destination::Utf8Terminal
                                                   : Destination::ByteTerminal;
        Terminal[fd] = static_cast<int>(destination);
    }
    return static_cast<Destination>(Terminal[fd]);
}

} // namespace

void RecordStandardDescriptors() {
    for (int fd = 0; fd < 3; fd++) {
        StandardOpen[fd] = fcntl(fd, F_GETFD) != -1;
        Terminal[fd] = -1;
    }
}

Destination OutputDestination() { return DestinationOf(1); }

Destination ErrorDestination() { return DestinationOf(2); }

bool NamesUtf8(const char *locale) {
    // The codeset of language_territory.codeset@modifier, as glibc
    // normalizes it ("UTF-8" is "utf8").
    const char *codeset = strchr(locale, '.');
    codeset = codeset != nullptr ? codeset + 1 : locale;
    char normal[5];
    size_t length = 0;
    for (const char *c = codeset; *c != 0 && *c != '@'; c++) {
        if (*c == '-' || *c == '_')
            continue;
        if (length == 4)
            return false;
        normal[length++] = static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    }
    normal[length] = 0;
    return strcmp(normal, "utf8") == 0;
}

extern "C" {

HANDLE GetStdHandle(DWORD which) {
    int fd = which == STD_INPUT_HANDLE ? 0 : which == STD_OUTPUT_HANDLE ? 1
           : which == STD_ERROR_HANDLE ? 2 : -1;
    if (fd < 0 || !StandardOpen[fd]) {
        LastError = 6;
        return INVALID_HANDLE_VALUE;
    }
    return HandleOf(fd);
}

DWORD GetFileType(HANDLE file) {
    struct stat status;
    if (fstat(Descriptor(file), &status) != 0) {
        LastError = WindowsError(errno);
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISCHR(status.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) return FILE_TYPE_DISK;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL ReadFile(HANDLE file, void *buffer, DWORD count, DWORD *done, void *) {
    *done = 0;
    int fd = Descriptor(file);
    ssize_t got;
    do
        got = read(fd, buffer, count);
    while (got < 0 && (errno == EINTR || (WouldBlock(errno) && Wait(fd, POLLIN))));
    if (got < 0)
        return Fail(errno);
    *done = static_cast<DWORD>(got);
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void *buffer, DWORD count, DWORD *done, void *) {
    *done = 0;
    const char *bytes = static_cast<const char *>(buffer);
    int fd = Descriptor(file);
    while (*done < count) {
        ssize_t put = write(fd, bytes + *done, count - *done);
        if (put < 0 && (errno == EINTR || (WouldBlock(errno) && Wait(fd, POLLOUT))))
            continue;
        if (put < 0)
            return Fail(errno);
        if (put == 0)
            return Fail(ENOSPC);
        *done += static_cast<DWORD>(put);
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    return close(Descriptor(object)) == 0 ? TRUE : Fail(errno);
}

DWORD GetLastError(void) { return LastError; }

DWORD GetModuleFileNameA(HMODULE, char *name, DWORD size) {
    if (size == 0)
        return 0;
    ssize_t length = readlink("/proc/self/exe", name, size);
    if (length < 0) {
        LastError = WindowsError(errno);
        name[0] = 0;
        return 0;
    }
    // Like Windows: a name that does not fit is cut to the buffer.
    if (static_cast<DWORD>(length) < size)
        name[length] = 0;
    return static_cast<DWORD>(length);
}

void ExitProcess(UINT status) { _exit(static_cast<int>(status)); }

// A terminal's code page is the locale's: nothing to convert.
BOOL CharToOemA(const char *source, char *dest) {
    if (source != dest)
        while ((*dest++ = *source++) != 0) {
        }
    return TRUE;
}

} // extern "C"

// The linker names the start of the executable so.
extern "C" char __executable_start;  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

uintptr_t ModuleBase(void) { return reinterpret_cast<uintptr_t>(&__executable_start); }
