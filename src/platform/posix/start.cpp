// The process start on POSIX systems: the program's entry takes over.
#include <signal.h>

#include "posix.h"

int main() {
    RecordStandardDescriptors();
    // A reader that has gone, or a file that reached its size limit, must be
    // a failed write with a report, not a silent death. Ignoring a valid
    // signal cannot fail.
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
    Start();
}

// The desktop sides keep their lists in the C++ library's containers, whose
// only failure is a failed allocation. That ends the run like any fault of
// the platform, with one line. This also replaces the library's verbose
// handler, and with it the demangler it would link in: every byte of the
// program counts where a compositor reads the whole executable of each
// client (KWin does).
namespace __gnu_cxx {
// The library's own name, which this definition replaces on purpose.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
void __verbose_terminate_handler() { Fatal("out of memory"); }
} // namespace __gnu_cxx
