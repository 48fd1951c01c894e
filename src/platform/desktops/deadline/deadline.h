// The run's one deadline: every wait on a window system, from the first
// connect to the last reply, ends within DEADLINE_SECONDS of the start.
#pragma once

#include <stdint.h>

#include "platform/desktops/desktop.h"

constexpr uint64_t DeadlineSeconds = Decimal(DEADLINE_SECONDS);

void StartDeadline();  // the choice's first call; later ones do nothing
uint64_t NowMicroseconds();  // CLOCK_MONOTONIC: the desktops' one clock
uint64_t MicrosecondsLeft();  // 0 once the deadline has passed

// For poll(): rounded up, so that a wait never ends just short and spins.
int MillisecondsLeft();

inline bool DeadlinePassed() { return MicrosecondsLeft() == 0; }
