// The desktops' lines on standard error, by id (messages.def): a Fault ends
// the run with status 1, a Warning does not; a Reason fills a {reason}.
#pragma once

#include "platform/os/posix/fatal.h"

#define MESSAGE(id, status, text, meaning) MESSAGE_##status(id)
#define REASON(id, text, meaning)

#define MESSAGE_1(id) id,
#define MESSAGE_0(id)
enum class Fault : unsigned char {
#include "platform/desktops/messages/messages.def"
};
#undef MESSAGE_1
#undef MESSAGE_0

#define MESSAGE_1(id)
#define MESSAGE_0(id) id,
enum class Warning : unsigned char {
#include "platform/desktops/messages/messages.def"
};
#undef MESSAGE_1
#undef MESSAGE_0
#undef MESSAGE
#undef REASON

#define MESSAGE(id, status, text, meaning)
#define REASON(id, text, meaning) id,
enum class Reason : unsigned char {
#include "platform/desktops/messages/messages.def"
};
#undef MESSAGE
#undef REASON

const char *Text(Fault id);
const char *Text(Warning id);
const char *Text(Reason id);

[[noreturn]] inline void Fatal(Fault id, std::initializer_list<Part> parts = {}) {
    FatalText(Text(id), parts);
}
inline void Warn(Warning id, std::initializer_list<Part> parts = {}) { WarnText(Text(id), parts); }
