#include "platform/desktops/titles/utf8_text.h"

#include "platform/desktops/titles/text_bytes.h"

size_t Utf8OrLatin1(const char *bytes, size_t length, bool partial, char *out, size_t room,
                    bool *full) {
    size_t written = 0;
    *full = false;
    for (size_t at = 0; at < length;) {
        int size = Utf8Length(bytes, length, at);
        if (size < 0 && partial)
            break;
        char latin1[2];
        const char *character = bytes + at;
        size_t count = static_cast<size_t>(size);
        if (size <= 0) {
            count = EncodeUtf8(At(bytes, at), latin1);
            character = latin1;
            size = 1;
        }
        if (count > room - written) {
            *full = true;
            break;
        }
        for (size_t i = 0; i < count; i++)
            out[written + i] = character[i];
        written += count;
        at += static_cast<size_t>(size);
    }
    return written;
}

void KeepText(std::string &kept, const char *text, size_t most) {
    size_t length = strnlen(text, most);
    bool cut = text[length] != 0;
    bool full;
    kept.resize(2 * length);  // each byte is at most two of UTF-8
    kept.resize(Utf8OrLatin1(text, length, cut, kept.data(), kept.size(), &full));
}
