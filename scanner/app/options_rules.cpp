/*
 * Reads the log size from text: leading spaces and a minus sign are accepted, and whatever follows
 * the digits is ignored.
 */
#include "options_rules.h"

int LogSizeFromText(const std::string& text, int previous) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return previous;
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The value cannot pass 10009 (1000 * 10 + 9), so a long holds it however many digits follow:
    // "99999" stops at 9999 and ends as 1000.
    if (value <= kLogSizeMax) value = value * 10 + (text[i] - '0');  // stop growing past the top
  }
  if (negative) value = -value;
  if (value < kLogSizeMin) return kLogSizeMin;
  if (value > kLogSizeMax) return kLogSizeMax;
  return static_cast<int>(value);
}
