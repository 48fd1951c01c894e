#include "platform/desktops/deadline/deadline.h"

#include <time.h>

namespace {

uint64_t End;  // 0 until started

} // namespace

uint64_t NowMicroseconds() {
    timespec now{};
    // The monotonic clock is always there: the call cannot fail.
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

void StartDeadline() {
    if (End == 0)
        End = NowMicroseconds() + DeadlineSeconds * 1000000;
}

uint64_t MicrosecondsLeft() {
    StartDeadline();
    uint64_t now = NowMicroseconds();
    return now < End ? End - now : 0;
}

int MillisecondsLeft() { return static_cast<int>((MicrosecondsLeft() + 999) / 1000); }
