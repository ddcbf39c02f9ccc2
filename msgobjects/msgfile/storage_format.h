// Binary form of a message file, shared by reader and writer. All integers are 32-bit unsigned
// little-endian.
//
//   file        := STORAGE_MAGIC (58 B3 1D 03)  key-record
//   key-record  := value-count  value-record*  subkey-count  (name  key-record)*
//   value-record:= name  type  data-size  data[data-size]
//   name        := length n (bytes, no terminator)  n bytes of ANSI text
//
// "Reference Count" is never written at any level. Records follow registry enumeration order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zlmsg {

inline constexpr uint32_t STORAGE_MAGIC = 0x031DB358;

// Limits for downloaded files: nesting deeper than a message ever needs, names as long as the
// registry allows, and a whole file read into memory at once.
inline constexpr uint32_t kMaxKeyDepth = 32;
inline constexpr uint32_t kMaxNameLength = 16383;
inline constexpr size_t kMaxFileSize = 4u << 20;

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 24));
}

// Reads a little-endian 32-bit integer at *p if 4 bytes remain before end; advances *p.
inline bool GetU32(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
  if (end - p < 4) return false;
  v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  p += 4;
  return true;
}

}  // namespace zlmsg
