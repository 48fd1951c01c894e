// Titles and a peer's text readied for this process's own output and
// errors, as the OS layer tells what they are.
#include "platform/desktops/titles/title_text.h"

int WindowText(char *text, int count, const std::string *title) {
    if (count <= 0)
        return 0;
    if (title == nullptr) {
        text[0] = 0;
        return 0;
    }
    int cut = CopyTitle(text, count, title->data(), title->size());
    FinishTitleForOutput(text, cut);
    return cut;
}

void FinishTitleForOutput(char *text, int length) {
    FinishTitle(text, static_cast<size_t>(length), OutputReader());
}

void ShowOnErrors(char *text, size_t length) {
    // Shown as a title is at a terminal, wherever the errors go: a log is
    // read at a terminal too.
    ShowPrintable(text, length);
    if (ErrorReader() == Reader::ByteTerminal)
        ShowAscii(text, length);
}
