// The lines the Linux program writes on standard error, by id: the table
// is messages.def, which gives each its text, exit status and meaning.
// A Fault ends the run with exit status 1, a Warning lets it go on (its
// status stays 0); a Reason is a text that a message's {reason} holds.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

// The number that a build define's digits say (DEADLINE_SECONDS and the
// like), for the code that keeps to what its messages say: they quote the
// define as it is.
consteval uint64_t Decimal(const char *digits) {
    uint64_t value = 0;
    for (; *digits != 0; digits++)
        value = value * 10 + static_cast<uint64_t>(*digits - '0');
    return value;
}

#define MESSAGE(id, status, text, meaning) MESSAGE_##status(id)
#define REASON(id, text, meaning)

#define MESSAGE_1(id) id,
#define MESSAGE_0(id)
enum class Fault : unsigned char {
#include "platform/os/posix/messages.def"
};
#undef MESSAGE_1
#undef MESSAGE_0

#define MESSAGE_1(id)
#define MESSAGE_0(id) id,
enum class Warning : unsigned char {
#include "platform/os/posix/messages.def"
};
#undef MESSAGE_1
#undef MESSAGE_0
#undef MESSAGE
#undef REASON

#define MESSAGE(id, status, text, meaning)
#define REASON(id, text, meaning) id,
enum class Reason : unsigned char {
#include "platform/os/posix/messages.def"
};
#undef MESSAGE
#undef REASON

// A named part of a text: what its {name} stands for.
struct Part {
    const char *name;
    const char *text;
};

const char *Text(Fault id);
const char *Text(Warning id);
const char *Text(Reason id);

// The text with each {name} that parts name replaced by its part (a name
// that none does, by nothing), in out, cut to room - 1 bytes and ended
// with a NUL; the parts' own text is never searched for names. Returns
// the length.
unsigned Fill(char *out, unsigned room, const char *text, std::initializer_list<Part> parts);

// Readies text for standard error as a title is for a terminal: printable
// characters only, and ASCII only at a terminal that is not UTF-8; in a
// pipe or a file alike, as a log is read at a terminal too.
void ShowOnErrors(char *text, size_t length);

// Ends the run for a fault of the window system: what the output stream
// holds is written out, then the line "wintitles: " and the text on
// standard error (cut to fit, never its line end), and the process exits
// with status 1. Every part, whoever's text it holds (a peer's, or what the
// environment names), is shown as ShowOnErrors shows it, so that none can
// drive a terminal or break the line.
[[noreturn]] void Fatal(Fault id, std::initializer_list<Part> parts = {});

// One line "wintitles: " and the text on standard error; the run goes on.
void Warn(Warning id, std::initializer_list<Part> parts = {});
