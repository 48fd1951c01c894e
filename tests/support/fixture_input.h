// Shared by the fixture clients: titles given in hex on the command line,
// and the end of standard input, which ends a fixture.
#pragma once

#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

// The bytes a string of hex digits stands for; false if it is not one.
inline bool FromHex(const char *hex, std::string &bytes) {
    bytes.clear();
    size_t length = strlen(hex);
    if (length % 2 != 0)
        return false;
    for (size_t i = 0; i < length; i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char *end;
        bytes.push_back(static_cast<char>(strtol(pair, &end, 16)));
        if (*end != 0)
            return false;
    }
    return true;
}

// Whether standard input has ended, waiting at most timeout milliseconds
// (-1: until something comes).
inline bool InputEnded(int timeout) {
    struct pollfd input = {0, POLLIN, 0};
    if (poll(&input, 1, timeout) <= 0)
        return false;
    char buffer[256];
    return read(0, buffer, sizeof buffer) <= 0;
}
