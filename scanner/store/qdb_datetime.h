// Text forms of the field view's numbers: date-time values (days since 30 December 1899, the
// fraction the time of day), 80-bit extended reals.
#pragma once

#include <cstdint>
#include <string>

namespace qdb {

// Formats value with a date-time format: "c" (short date, then the long time unless it is
// midnight), "ddddd" short date, "tt" long time, "t" short time, "d"/"dd", "m"/"mm", "yy"/"yyyy",
// "h"/"hh", "n"/"nn", "s"/"ss", text in quotes; other characters stand as they are. The short
// date is m/d/yyyy, the long time hh:nn:ss. False when value is no representable date.
bool FormatDateTime(const std::string& format, double value, std::string* out);

// General form with up to 15 significant digits (empty format), or with as many decimals as the
// format has characters after its '.'.
std::string FormatReal(const std::string& format, double value);

double ExtendedToDouble(const uint8_t bytes[10]);
void DoubleToExtended(double value, uint8_t bytes[10]);

}  // namespace qdb
