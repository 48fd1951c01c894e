#include <initializer_list>

#include "posix.h"
#include "rtl.h"

void Fatal(const char *what, const char *detail) {
    char message[512];
    unsigned length = 0;
    for (const char *part : {"wintitles: ", what, detail, "\n"})
        for (; *part != 0 && length < sizeof message; part++)
            message[length++] = *part;
    HaltWithMessage(message, length);
}
