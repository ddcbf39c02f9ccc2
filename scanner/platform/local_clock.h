// Wall-clock and tick-count queries of the scanner.
//
//   LocalDateTimeText()  the current local date and time as the system shows it: its short date
//                        format, a space, its long time format (the session log's time stamp)
//   TickCountMs()        milliseconds since an arbitrary start, wrapping at 2^32 like the
//                        system tick count
//   SeedValue()          a value that differs from process to process and from call to call, to
//                        seed a generator of names (not of secrets). The C++ library's
//                        random_device asks the C run-time for rand_s or the system for
//                        RtlGenRandom, which Windows 2000 and earlier lack: it throws there.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

std::string LocalDateTimeText();
uint32_t TickCountMs();
uint32_t SeedValue();

}  // namespace platform
