// Libraries loaded at run time, each where it is first needed, rather than
// linked: a linked library, and the ones it needs, would be mapped at every
// start, on every desktop. Each library's calls are listed once, in an
// X-macro whose entries make both the pointers they are called through and
// the names they are looked up by.
#pragma once

#include <type_traits>

// What the first Load of a library found; all zero before it.
struct LoadResult {
    signed char state;  // 1 loaded, -1 not
    // The call that was not found, where that failed the load; else NULL.
    const char *missing;
};

struct LoadedLibrary {
    const char *soname;
    // The calls' names, in the order of their pointers, each ending in NUL;
    // a name after "?" is of a call that may be absent (its pointer NULL).
    const char *names;
    // Where the calls go: one pointer for each name, in a row.
    void *calls;
    LoadResult *result;
};

// Opens the library and finds its calls, the first time only (dlopen's
// RTLD_NOW | RTLD_LOCAL); true where it is loaded with every call it must
// have.
bool Load(const LoadedLibrary &library);

// The entries of a list: a call under the library's own name, one that may
// be absent (with its type, where the headers built with may lack it), and
// one under a name of our own (MEMBER). Each makes a declaration, whose
// name no parentheses may enclose.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LOADED_POINTER(name) decltype(&::name) name{};
#define LOADED_NAME(name) #name "\0"
#define LOADED_OPTIONAL_POINTER(type, name) std::type_identity_t<type> name{};
#define LOADED_OPTIONAL_NAME(type, name) "?" #name "\0"
#define LOADED_MEMBER_POINTER(member, name) decltype(&::name) member{};
#define LOADED_MEMBER_NAME(member, name) #name "\0"
// One for any entry, in a sum (0 LIST(LOADED_COUNT)): a list's pointers
// lie in a row, one for each name, only where its struct is that many
// pointers long.
#define LOADED_COUNT(...) +1
// NOLINTEND(bugprone-macro-parentheses)
