/*
 * Looks up fixed message texts by id, and expands named parts of a text into a caller's buffer.
 */
#include "platform/os/posix/messages.h"

namespace {

bool Names(const Part &part, const char *name, unsigned length) {
    unsigned i = 0;
    for (; i < length && part.name[i] == name[i]; i++) {
    }
    return i == length && part.name[i] == 0;
}

} // namespace

const char *Text(SystemFault id) {
    // Built from the same list as the enum, so an id's value is its text's index.
    constexpr const char *Texts[] = {
#define MESSAGE(id, status, text, meaning) text,
#include "platform/os/posix/messages.def"
#undef MESSAGE
    };
    return Texts[static_cast<unsigned>(id)];
}

unsigned Fill(char *out, unsigned room, const char *text, std::initializer_list<Part> parts) {
    unsigned length = 0;
    for (const char *at = text; *at != 0; at++) {
        const char *end = at + 1;
        while (*at == '{' && *end != 0 && *end != '}')
            end++;
        // A brace that is never closed is copied as it stands, like ordinary text.
        if (*at != '{' || *end == 0) {
            if (length + 1 < room)
                out[length++] = *at;
            continue;
        }
        for (const Part &part : parts)
            if (Names(part, at + 1, static_cast<unsigned>(end - at - 1)))
                for (const char *c = part.text; c != nullptr && *c != 0 && length + 1 < room; c++)
                    out[length++] = *c;
        at = end;
    }
    // The copying stops at room - 1 bytes, which leaves this one free; room must be at least 1.
    out[length] = 0;
    return length;
}
