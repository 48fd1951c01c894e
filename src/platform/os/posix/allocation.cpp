// The containers' failures end the run with one line: the library's throwing
// paths would link in the unwinder, tens of KB that KWin reads with every
// client. Every __throw_ of its member is given, so the member is never linked.
#include <stdlib.h>

#include <new>
#include <string>

#include "platform/os/posix/fatal.h"
#include "platform/os/posix/posix.h"

namespace {

[[noreturn]] void OutOfMemory() { Fatal(SystemFault::OutOfMemory); }

void *Allocate(size_t size) {
    void *memory = malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        OutOfMemory();
    return memory;
}

} // namespace

// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cert-dcl58-cpp)
namespace std {
void __throw_bad_exception() { OutOfMemory(); }
void __throw_bad_alloc() { OutOfMemory(); }
void __throw_bad_array_new_length() { OutOfMemory(); }
void __throw_bad_cast() { OutOfMemory(); }
void __throw_bad_typeid() { OutOfMemory(); }
void __throw_logic_error(const char *) { OutOfMemory(); }
void __throw_domain_error(const char *) { OutOfMemory(); }
void __throw_invalid_argument(const char *) { OutOfMemory(); }
void __throw_length_error(const char *) { OutOfMemory(); }
void __throw_out_of_range(const char *) { OutOfMemory(); }
// The library declares it so. NOLINTNEXTLINE(cert-dcl50-cpp)
void __throw_out_of_range_fmt(const char *, ...) { OutOfMemory(); }
void __throw_runtime_error(const char *) { OutOfMemory(); }
void __throw_range_error(const char *) { OutOfMemory(); }
void __throw_overflow_error(const char *) { OutOfMemory(); }
void __throw_underflow_error(const char *) { OutOfMemory(); }
} // namespace std
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cert-dcl58-cpp)

// The library's own instances of std::string's members (one from GCC 13,
// all from GCC 16) are built with exceptions: made here instead, without.
#if defined(_GLIBCXX_RELEASE) && _GLIBCXX_USE_CXX11_ABI
#if _GLIBCXX_RELEASE >= 15
template class std::basic_string<char>;  // NOLINT(cert-dcl58-cpp)
#elif _GLIBCXX_RELEASE >= 13
// NOLINTNEXTLINE(cert-dcl58-cpp)
template void std::string::_M_replace_cold(char *, size_type, const char *, const size_type,
                                           const size_type);
#endif
#endif

void *operator new(size_t size) { return Allocate(size); }
void *operator new[](size_t size) { return Allocate(size); }
// The library's temporary buffers ask for a null pointer on failure.
void *operator new(size_t size, const std::nothrow_t &) noexcept {
    return malloc(size == 0 ? 1 : size);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    return malloc(size == 0 ? 1 : size);
}
void operator delete(void *memory) noexcept { free(memory); }
void operator delete[](void *memory) noexcept { free(memory); }
void operator delete(void *memory, size_t) noexcept { free(memory); }
void operator delete[](void *memory, size_t) noexcept { free(memory); }
