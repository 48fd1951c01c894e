// How a line of text ends on this platform (a string literal, so that
// it joins the literals beside it): LF alone, as Linux text does,
// so that shells, grep and the other line tools read each title exactly.
#pragma once

#define LINE_END "\n"
