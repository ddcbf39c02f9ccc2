// MD5 message digest (RFC 1321).
//
//   Md5 md;  md.Update(data, n); ...; md.Final(digest);   // digest: 16 bytes
//   Md5::Digest(data, n, digest);                          // one call
//
// Final() clears the state so the object can be reused for the next message.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnex {

class Md5 {
 public:
  static constexpr size_t kDigestSize = 16;

  Md5() { Reset(); }
  void Reset();
  void Update(const void* data, size_t size);
  void Final(uint8_t digest[kDigestSize]);

  static void Digest(const void* data, size_t size, uint8_t digest[kDigestSize]);

 private:
  void Blocks(const uint8_t* p, size_t count);

  uint32_t state_[4];
  uint64_t length_;  // bytes hashed so far
  uint8_t pending_[64];
  size_t pending_size_;
};

}  // namespace tarnex
