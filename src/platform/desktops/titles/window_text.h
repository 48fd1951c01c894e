// Titles readied for this process's own standard output (window_text.cpp).
#pragma once

#include <string>

// What GetWindowTextA gives for a title kept as UTF-8: cut, NUL-terminated
// and readied for output; empty where the window is gone (nullptr).
// Returns its length.
int WindowText(char *text, int count, const std::string *title);

// Readies a title of length bytes for standard output: every side's
// titles pass through here.
void FinishTitleForOutput(char *text, int length);
