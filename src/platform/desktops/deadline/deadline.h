// The one deadline of a run: every wait on a window system, from the first
// connect and handshake to the last reply, on every side, ends within
// DEADLINE_SECONDS of the start, whatever a peer does. Past it, a side
// writes the titles that are complete, then names who did not answer.
#pragma once

#include <stdint.h>

#include "platform/desktops/desktop.h"

constexpr uint64_t DeadlineSeconds = Decimal(DEADLINE_SECONDS);

// Starts the clock; the choice calls it first thing. Later calls do nothing.
void StartDeadline();

// CLOCK_MONOTONIC in microseconds: the one clock of the desktops.
uint64_t NowMicroseconds();

// What is left of the run's time: 0 once the deadline has passed.
uint64_t MicrosecondsLeft();

// The same for poll(): whole milliseconds, rounded up so that a wait never
// ends just short of the deadline and spins; 0 once it has passed.
int MillisecondsLeft();

inline bool DeadlinePassed() { return MicrosecondsLeft() == 0; }
