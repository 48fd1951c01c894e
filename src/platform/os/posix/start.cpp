#include <signal.h>

#include "platform/os/posix/posix.h"

int main() {
    RecordStandardDescriptors();
    // A gone reader or a full file is a failed write with a report, not a
    // silent death.
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
    Start();
}
