// Wall-clock and tick-count queries of the scanner.
//
//   LocalDateTimeText()  the current local date and time as the system shows it: its short date
//                        format, a space, its long time format (the session log's time stamp)
//   TickCountMs()        milliseconds since an arbitrary start, wrapping at 2^32 like the
//                        system tick count
#pragma once

#include <cstdint>
#include <string>

namespace platform {

std::string LocalDateTimeText();
uint32_t TickCountMs();

}  // namespace platform
