/*
 * Turns day-count values and reals into text, and converts 80-bit extended bytes to doubles and
 * back. FormatDateTime splits its value into calendar and clock parts once, then walks the format
 * from left to right, where the length of a letter run picks the form and how far to move on. The
 * functions share no state.
 */
#include "store/qdb_datetime.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qdb {
namespace {

// Days since 1 January 1970 to year, month, day (proleptic Gregorian).
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  // Counts from 1 March of year 0 instead, so a leap day falls at the end of its year. Day 0
  // becomes 719468, which lies in 400-year era 4.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp numbers the months from March: day 306 gives mp 10, January, which belongs to the next
  // calendar year.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yy + (*m <= 2);
}

// v in decimal, padded with zeros after any sign to `width` characters (as "%0*lld" prints it,
// without a formatted print for each part of every date shown).
std::string Num(int64_t v, int width) {
  const bool negative = v < 0;
  // Negating as unsigned keeps the lowest int64_t value from overflowing.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string s = std::to_string(magnitude);
  const size_t used = s.size() + (negative ? 1 : 0);
  if (used < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - used, '0');
  if (negative) s.insert(0, 1, '-');
  return s;
}

size_t Run(const std::string& f, size_t i, char c) {
  size_t n = 0;
  while (i + n < f.size() && (f[i + n] | 0x20) == c) ++n;
  return n;
}

}  // namespace

bool FormatDateTime(const std::string& format, double value, std::string* out) {
  out->clear();
  // Years 1 to 9999.
  if (!std::isfinite(value) || value < -693593.0 || value >= 2958466.0) return false;
  // Truncation makes the fraction run forward from midnight for negative values too: -1.25 is day
  // -1 at 06:00.
  double whole = std::trunc(value);
  double frac = std::fabs(value - whole);
  int64_t ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
  // Rounding can reach a full day, which would print as hour 24.
  if (ms >= 86400000) ms = 86399999;
  int64_t year;
  unsigned month, day;
  CivilFromDays(static_cast<int64_t>(whole) - 25569, &year, &month, &day);
  const int64_t hour = ms / 3600000, minute = ms / 60000 % 60, second = ms / 1000 % 60;
  const std::string short_date =
      std::to_string(month) + "/" + std::to_string(day) + "/" + Num(year, 4);
  const std::string long_time = Num(hour, 2) + ":" + Num(minute, 2) + ":" + Num(second, 2);
  for (size_t i = 0; i < format.size();) {
    char c = static_cast<char>(format[i] | 0x20);
    size_t n = Run(format, i, c);
    if (format[i] == '"' || format[i] == '\'') {
      size_t close = format.find(format[i], i + 1);
      // An unclosed quote takes the rest of the format as text.
      if (close == std::string::npos) close = format.size();
      out->append(format, i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    switch (c) {
      case 'c':
        *out += short_date;
        if (ms != 0) *out += " " + long_time;
        i += 1;
        break;
      case 'd':
        if (n >= 5) {
          *out += short_date;
          i += 5;
        } else {
          *out += n >= 2 ? Num(day, 2) : std::to_string(day);
          // Takes at most two letters, so on day 5 "dddd" prints 0505.
          i += std::min<size_t>(n, 2);
        }
        break;
      case 'm':
        *out += n >= 2 ? Num(month, 2) : std::to_string(month);
        i += std::min<size_t>(n, 2);
        break;
      case 'y':
        *out += n >= 3 ? Num(year, 4) : Num(year % 100, 2);
        // In 2024 "yyyyy" prints 202424: four letters give the full year, the one left over gives
        // 24.
        i += n >= 3 ? std::min<size_t>(n, 4) : n;
        break;
      case 'h':
        *out += n >= 2 ? Num(hour, 2) : std::to_string(hour);
        i += std::min<size_t>(n, 2);
        break;
      case 'n':
        *out += n >= 2 ? Num(minute, 2) : std::to_string(minute);
        i += std::min<size_t>(n, 2);
        break;
      case 's':
        *out += n >= 2 ? Num(second, 2) : std::to_string(second);
        i += std::min<size_t>(n, 2);
        break;
      case 't':
        *out += n >= 2 ? long_time : Num(hour, 2) + ":" + Num(minute, 2);
        i += std::min<size_t>(n, 2);
        break;
      default:
        out->push_back(format[i]);
        i += 1;
    }
  }
  return true;
}

std::string FormatReal(const std::string& format, double value) {
  char buf[512];
  if (format.empty()) {
    snprintf(buf, sizeof buf, "%.15G", value);
  } else {
    size_t dot = format.find('.');
    // Whatever characters follow the first dot are counted: "0.00" gives two decimals.
    int decimals = dot == std::string::npos ? 0 : static_cast<int>(format.size() - dot - 1);
    // The cap of 18 keeps even the largest double, with 309 digits before the dot, inside buf.
    snprintf(buf, sizeof buf, "%.*f", std::min(decimals, 18), value);
  }
  return buf;
}

double ExtendedToDouble(const uint8_t b[10]) {
  uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | b[i];
  int exponent = ((b[9] & 0x7F) << 8) | b[8];
  bool negative = (b[9] & 0x80) != 0;
  double v;
  if (exponent == 0x7FFF) {
    // The shift drops the integer bit, so only the fraction bits tell NaN from infinity.
    v = (mantissa << 1) == 0 ? INFINITY : NAN;
  } else {
    // The mantissa is read as a whole number, hence the further 63: 1.0 is stored as 2^63 with
    // exponent 16383.
    v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -v : v;
}

void DoubleToExtended(double value, uint8_t b[10]) {
  memset(b, 0, 10);
  bool negative = std::signbit(value);
  double a = std::fabs(value);
  int exponent = 0;
  uint64_t mantissa = 0;
  if (std::isnan(a)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(a)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (a != 0) {
    int e;
    double m = std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
    // Scaling by 2^64 sets bit 63 and loses none of a double's 53 bits; 1.0 gives m = 0.5, e = 1
    // and exponent 16383.
    mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    exponent = e - 1 + 16383;
  }
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  b[8] = static_cast<uint8_t>(exponent);
  b[9] = static_cast<uint8_t>((exponent >> 8) | (negative ? 0x80 : 0));
}

}  // namespace qdb
