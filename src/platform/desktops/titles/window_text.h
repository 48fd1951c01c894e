// Titles readied for this process's standard output (window_text.cpp).
#pragma once

#include <string>

// What GetWindowTextA gives for a kept title; empty where the window is
// gone (nullptr).
int WindowText(char *text, int count, const std::string *title);

void FinishTitleForOutput(char *text, int length);
