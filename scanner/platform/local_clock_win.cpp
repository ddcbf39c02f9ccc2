/*
 * Formats the local time by the user's locale settings and mixes counters and ids into a seed.
 */
#include <windows.h>

#include "platform/local_clock.h"

namespace platform {

std::string LocalDateTimeText() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  // Zeroed so that a format call that writes nothing leaves empty text.
  char date[128] = {};
  char time[128] = {};
  ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, sizeof date);
  ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, sizeof time);
  return std::string(date) + " " + time;
}

uint32_t TickCountMs() {
  return ::GetTickCount();
}

uint32_t SeedValue() {
  LARGE_INTEGER counter = {};
  ::QueryPerformanceCounter(&counter);
  // The shift keeps the process id's low bits apart from the thread id's.
  return static_cast<uint32_t>(counter.QuadPart) ^ static_cast<uint32_t>(counter.QuadPart >> 32) ^
         ::GetTickCount() ^ (::GetCurrentProcessId() << 16) ^ ::GetCurrentThreadId();
}

}  // namespace platform
