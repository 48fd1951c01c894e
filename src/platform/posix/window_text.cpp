#include "posix.h"
#include "utf8.h"

int WindowText(char *text, int count, const char *bytes, size_t length) {
    int cut = CopyTitle(text, count, bytes, length);
    if (OutputIsTerminal())
        ShowPrintable(text, static_cast<size_t>(cut));
    return cut;
}
