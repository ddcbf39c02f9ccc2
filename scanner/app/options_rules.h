// Rules of the options dialog that need no window.
#pragma once

#include <string>

// The log size limit (K) of the logging page: the range of its arrows.
constexpr int kLogSizeMin = 100;
constexpr int kLogSizeMax = 1000;

// The log size the field's text gives: a number typed outside the range is clamped to it, as the
// arrows would; text that holds no number keeps the previous value.
int LogSizeFromText(const std::string& text, int previous);
