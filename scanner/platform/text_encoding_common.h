// Shared by the two halves of text_encoding.h.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

std::string CharsetNameOfCodePage(unsigned code_page);
// One code point (at most U+10FFFF) in UTF-8.
void AppendUtf8(std::string* out, uint32_t code_point);

}  // namespace platform
