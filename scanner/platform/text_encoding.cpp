/*
 * Holds what both halves of the ANSI conversion share: naming a code page for MIME and encoding
 * one code point as UTF-8.
 */
#include "platform/text_encoding.h"

#include "platform/text_encoding_common.h"

namespace platform {

std::string CharsetNameOfCodePage(unsigned code_page) {
  switch (code_page) {
    case 874: return "windows-874";
    case 932: return "shift_jis";
    case 936: return "gbk";
    case 949: return "ks_c_5601-1987";
    case 950: return "big5";
    default: break;
  }
  // 1250 to 1258, and any other single-byte code page by its number.
  return "windows-" + std::to_string(code_page);
}

// Surrogates are not filtered out, so callers replace them beforehand.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC takes this branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (c >> 18)));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

}  // namespace platform
