// The streams' entry points for the rest of the run-time library.
#pragma once

// Resets the I/O result and leaves both streams closed.
void StreamsStart();

// Passes what the output stream holds to one write; on failure the I/O
// result is set and the bytes are dropped.
void FlushOutput();

// Closing writes out what the output stream holds; the handles stay open.
void CloseInput();
void CloseOutput();
