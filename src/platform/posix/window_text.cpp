/*
 * Copies a kept title, or an empty string for none, to the caller, masking controls only for a
 * terminal.
 */
#include "posix.h"
#include "utf8.h"

int WindowText(char *text, int count, const std::string *title) {
    if (count <= 0)
        return 0;
    if (title == nullptr) {
        text[0] = 0;
        return 0;
    }
    int cut = CopyTitle(text, count, title->data(), title->size());
    if (OutputIsTerminal())
        ShowPrintable(text, static_cast<size_t>(cut));
    return cut;
}
