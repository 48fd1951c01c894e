// The OS layer's own messages (messages.def), and texts with named parts.
#pragma once

#include <initializer_list>

#define MESSAGE(id, status, text, meaning) id,
enum class SystemFault : unsigned char {
#include "platform/os/posix/messages.def"
};
#undef MESSAGE

struct Part {
    const char *name;
    const char *text;
};

const char *Text(SystemFault id);

// Each {name} replaced by its part (or by nothing), cut to room - 1 bytes,
// NUL-ended; a part is never searched for names. Returns the length.
unsigned Fill(char *out, unsigned room, const char *text, std::initializer_list<Part> parts);
