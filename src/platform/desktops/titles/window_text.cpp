#include "platform/desktops/titles/window_text.h"

#include "platform/desktops/titles/output_filter.h"
#include "platform/desktops/titles/title_cut.h"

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
    FinishTitle(text, static_cast<size_t>(length), OutputDestination());
}
