// What the lines on standard error are made of: named parts filled into a
// text, and the OS layer's own messages (messages.def). The desktops keep
// theirs in desktops/messages/.
#pragma once

#include <initializer_list>

#define MESSAGE(id, status, text, meaning) id,
enum class SystemFault : unsigned char {
#include "platform/os/posix/messages.def"
};
#undef MESSAGE

// A named part of a text: what its {name} stands for.
struct Part {
    const char *name;
    const char *text;
};

const char *Text(SystemFault id);

// The text with each {name} that parts name replaced by its part (a name
// that none does, by nothing), in out, cut to room - 1 bytes and ended
// with a NUL; the parts' own text is never searched for names. Returns
// the length.
unsigned Fill(char *out, unsigned room, const char *text, std::initializer_list<Part> parts);
