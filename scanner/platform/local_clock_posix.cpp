/*
 * Takes the display text from the calendar clock and the ticks from the monotonic one, so setting
 * the system time does not disturb measured intervals.
 */
#include <time.h>

#include <random>

#include "platform/local_clock.h"

namespace platform {

std::string LocalDateTimeText() {
  const time_t now = ::time(nullptr);
  struct tm local;
  if (::localtime_r(&now, &local) == nullptr) return std::string();
  char text[128];
  const size_t n = ::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, n);
}

uint32_t TickCountMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // The narrowing to 32 bits produces the wrap at 2^32.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

uint32_t SeedValue() {
  return std::random_device{}();
}

}  // namespace platform
