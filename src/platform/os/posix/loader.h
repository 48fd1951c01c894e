// Libraries loaded where first needed: a linked one would be mapped at every
// start, on every desktop. An X-macro lists each library's calls once.
#pragma once

#include <type_traits>

// What the first Load of a library found; all zero before it.
struct LoadResult {
    signed char state;  // 1 loaded, -1 not
    const char *missing;  // the call not found, where that failed the load
};

struct LoadedLibrary {
    const char *soname;
    // Each name ends in NUL; one after "?" may be absent (its pointer NULL).
    const char *names;
    void *calls;  // one pointer for each name, in a row
    LoadResult *result;
};

// The first time only: true where it is loaded with every call it must have.
bool Load(const LoadedLibrary &library);

// An entry: a call, one that may be absent (typed, as headers may lack it),
// or one under a name of our own; a declaration, so no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LOADED_POINTER(name) decltype(&::name) name{};
#define LOADED_NAME(name) #name "\0"
#define LOADED_OPTIONAL_POINTER(type, name) std::type_identity_t<type> name{};
#define LOADED_OPTIONAL_NAME(type, name) "?" #name "\0"
#define LOADED_MEMBER_POINTER(member, name) decltype(&::name) member{};
#define LOADED_MEMBER_NAME(member, name) #name "\0"
// One for any entry, in a sum (0 LIST(LOADED_COUNT)), to check a struct's size.
#define LOADED_COUNT(...) +1
// NOLINTEND(bugprone-macro-parentheses)
