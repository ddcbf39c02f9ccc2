// Byte layout of a store file, shared by the reader and the writer. All integers little-endian.
//
//   0    4   "QDB\0"
//   4    4   "QPW\0"            only in a password-protected file
//   8    20  check value        only with "QPW": SHA-1(SHA-1(password))
//   .    4   D                  length of the data section
//   .    D   data section       item bodies; enciphered with a password
//   .    4   "QIX\0"
//   .    4   L                  length of the index section
//   .    L   index section      enciphered with a password:
//              N (4), then per entry: the key and a zero byte, position (4), length (4),
//              flags (4); admin entries first, then the ordinary entries in descending key
//              order. (A new empty store's index is N = 0 and one zero byte.)
//
// A compressed body is a sequence of pieces: a 16-bit length m and m bytes of one block coding a
// slice of at most 32,768 bytes of the item (see lzrw1.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qdb {

inline constexpr char kSignature[4] = {'Q', 'D', 'B', 0};
inline constexpr char kPasswordMark[4] = {'Q', 'P', 'W', 0};
inline constexpr char kIndexMark[4] = {'Q', 'I', 'X', 0};
inline constexpr size_t kCheckValueSize = 20;
inline constexpr size_t kMaxKeyLength = 255;
inline constexpr size_t kEntryTailSize = 12;  // position, length, flags
inline constexpr uint32_t kFlagAdmin = 1;
inline constexpr uint32_t kFlagCompressed = 2;
inline constexpr int64_t kMaxSection = 0x7FFFFFFF;

inline uint32_t DecodeLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads a 32-bit word at *p when four bytes remain before end; advances *p.
inline bool GetLE32(const uint8_t** p, const uint8_t* end, uint32_t* value) {
  if (end - *p < 4) return false;
  *value = DecodeLE32(*p);
  *p += 4;
  return true;
}

inline void EncodeLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Room for n bytes in a buffer reused from item to item: a first growth takes at least 256 bytes
// and a later one at least doubles, so that items of growing length do not each reallocate it.
inline void GrowFor(std::string* buffer, size_t n) {
  if (n <= buffer->capacity()) return;
  buffer->reserve(std::max({n, 2 * buffer->capacity(), size_t{256}}));
}

inline void PutLE32(std::string* out, uint32_t v) {
  uint8_t b[4];
  EncodeLE32(b, v);
  out->append(reinterpret_cast<const char*>(b), 4);
}

}  // namespace qdb
