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

  uint32_t state_[4];
  uint64_t length_;  // bytes hashed so far
  uint8_t pending_[64];
  size_t pending_size_;
};

// The compression function alone: `count` whole 64-byte blocks into the state a, b, c, d (the
// lanes code finishes a lane's message with it when the lane is the last one running).
void Md5Compress(uint32_t state[4], const uint8_t* blocks, size_t count);

}  // namespace tarnex
