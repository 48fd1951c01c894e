// The process start on POSIX systems: the program's entry takes over.
#include <signal.h>

#include "posix.h"

int main() {
    RecordStandardDescriptors();
    // A reader that has gone must be a failed write with a report, not a
    // silent death. Ignoring a valid signal cannot fail.
    (void)signal(SIGPIPE, SIG_IGN);
    Start();
}
