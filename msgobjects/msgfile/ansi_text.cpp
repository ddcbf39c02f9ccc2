/*
 * Encodes a 16-bit unit as UTF-8 according to its range; 0x20AC, for example, becomes E2 82 AC.
 */
#include "ansi_text.h"

namespace zlmsg {

void AppendUtf8(std::string& out, unsigned u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

}  // namespace zlmsg
