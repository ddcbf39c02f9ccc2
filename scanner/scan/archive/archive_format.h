// Little-endian fields of archive headers, read with an end limit, and the CRC-32 the formats use.
//
//   FieldReader f(bytes, size);
//   uint16_t v = f.U16();      // 0 and f.ok() == false once a read would pass the end
//   f.Skip(n); f.Bytes(n, &s);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnex {
namespace archive {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// The same fields appended to a header being built.
inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

class FieldReader {
 public:
  FieldReader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  bool ok() const { return ok_; }
  size_t left() const { return left_; }
  const uint8_t* here() const { return p_; }

  uint8_t U8() { return Take(1) ? p_[-1] : 0; }
  uint16_t U16() { return Take(2) ? Le16(p_ - 2) : 0; }
  uint32_t U32() { return Take(4) ? Le32(p_ - 4) : 0; }
  void Skip(size_t n) { Take(n); }
  void Bytes(size_t n, std::string* out) {
    if (Take(n)) out->assign(reinterpret_cast<const char*>(p_ - n), n);
  }

 private:
  bool Take(size_t n) {
    if (!ok_ || n > left_) {
      ok_ = false;
      left_ = 0;
      return false;
    }
    p_ += n;
    left_ -= n;
    return true;
  }

  const uint8_t* p_;
  size_t left_;
  bool ok_ = true;
};

uint32_t Crc32(const void* data, size_t n, uint32_t crc = 0);

}  // namespace archive
}  // namespace tarnex
