/*
 * Fixes the ANSI code page at 1252 and turns each byte into one code point, which AppendUtf8 then
 * encodes.
 */
#include "platform/text_encoding.h"
#include "platform/text_encoding_common.h"

namespace platform {
namespace {

// windows-1252 0x80..0x9F; 0 where the code page defines no character.
const uint16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string AnsiCharsetName() {
  return CharsetNameOfCodePage(1252);
}

std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  for (unsigned char b : ansi) {
    uint32_t c = b;
    // Other bytes equal their code points, as 0xE9 is U+00E9. Here 0x80 gives U+20AC, while 0x81
    // finds 0 and gives U+FFFD.
    if (b >= 0x80 && b < 0xA0) c = kHigh1252[b - 0x80] ? kHigh1252[b - 0x80] : 0xFFFD;
    AppendUtf8(&out, c);
  }
  return out;
}

}  // namespace platform
