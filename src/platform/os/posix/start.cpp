// The process start on POSIX systems: the program's entry takes over.
#include <signal.h>

#include "platform/os/posix/posix.h"

int main() {
    RecordStandardDescriptors();
    // A reader that has gone, or a file that reached its size limit, must be
    // a failed write with a report, not a silent death. Ignoring a valid
    // signal cannot fail.
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
    Start();
}
