/*
 * Looks up a message's text by its id: messages.def is expanded into one struct of character
 * arrays, then into a table of offsets for each enum. The enums filter the same list the same way,
 * so an id's value is its index in its table.
 */
#include "platform/desktops/messages/desktop_messages.h"

#include <stddef.h>


namespace {

// One block of texts found by offsets: no pointer or relocation an entry.
struct Texts {
// sizeof counts the closing NUL, so "abc" takes 4 bytes and each text ends itself.
#define MESSAGE(id, status, text, meaning) char id[sizeof(text)];
#define REASON(id, text, meaning) char id[sizeof(text)];
#include "platform/desktops/messages/messages.def"
#undef MESSAGE
#undef REASON
};

constexpr Texts All = {
#define MESSAGE(id, status, text, meaning) text,
#define REASON(id, text, meaning) text,
#include "platform/desktops/messages/messages.def"
#undef MESSAGE
#undef REASON
};

// Pastes the status onto the name: status 1 yields an offset here, status 0 nothing, which keeps
// the warnings from shifting the faults' indices.
#define MESSAGE(id, status, text, meaning) MESSAGE_##status(id)
#define REASON(id, text, meaning)
#define MESSAGE_1(id) offsetof(Texts, id),
#define MESSAGE_0(id)
constexpr unsigned short FaultAt[] = {
#include "platform/desktops/messages/messages.def"
};
#undef MESSAGE_1
#undef MESSAGE_0
#define MESSAGE_1(id)
#define MESSAGE_0(id) offsetof(Texts, id),
constexpr unsigned short WarningAt[] = {
#include "platform/desktops/messages/messages.def"
};
#undef MESSAGE_1
#undef MESSAGE_0
#undef MESSAGE
#undef REASON

#define MESSAGE(id, status, text, meaning)
#define REASON(id, text, meaning) offsetof(Texts, id),
constexpr unsigned short ReasonAt[] = {
#include "platform/desktops/messages/messages.def"
};
#undef MESSAGE
#undef REASON

static_assert(sizeof(Texts) <= 0xffff, "the offsets must fit");

const char *At(unsigned short offset) { return reinterpret_cast<const char *>(&All) + offset; }

} // namespace

const char *Text(Fault id) { return At(FaultAt[static_cast<unsigned>(id)]); }

const char *Text(Warning id) { return At(WarningAt[static_cast<unsigned>(id)]); }

const char *Text(Reason id) { return At(ReasonAt[static_cast<unsigned>(id)]); }
