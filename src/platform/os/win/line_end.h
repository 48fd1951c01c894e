// How a line of text ends on this platform (a string literal, so that
// it joins the literals beside it): CR LF, as Windows text does.
#pragma once

#define LINE_END "\r\n"
