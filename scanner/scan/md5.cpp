/*
 * Computes MD5 over a message delivered in pieces of any size. Update tops up a partly filled
 * 64-byte buffer, compresses whole blocks straight from the caller's memory and keeps the
 * remainder for the next call. Final feeds the padding and bit length through the same Update,
 * writes the state out as the digest and resets the object. Md5Compress holds the block arithmetic
 * and works on a bare four-word state, so it can also run without an Md5 object.
 */
#include "scan/md5.h"

#include <cstring>

namespace tarnex {
namespace {

// Assembles the word byte by byte, so p needs no alignment and the host's byte order doesn't
// matter: 78 56 34 12 gives 0x12345678. Widening before the shift keeps a high top byte out of the
// sign bit of an int.
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// s must lie in 1..31, because a shift by 32 is undefined; the steps use 4 to 23.
inline uint32_t Rotl(uint32_t v, int s) {
  return (v << s) | (v >> (32 - s));
}

// The round steps, each arranged so that the fewest operations wait for b, the value produced by
// the step before: message word and constant are added first, and the G function is split into
// its two disjoint halves (c & ~d needs no b).
#define MD5_F(a, b, c, d, x, t, s) \
  a += (x) + (t);                  \
  a += (((c) ^ (d)) & (b)) ^ (d);  \
  a = Rotl(a, s) + (b)
#define MD5_G(a, b, c, d, x, t, s) \
  a += (x) + (t);                  \
  a += (c) & ~(d);                 \
  a += (b) & (d);                  \
  a = Rotl(a, s) + (b)
#define MD5_H(a, b, c, d, x, t, s) \
  a += (x) + (t);                  \
  a += ((c) ^ (d)) ^ (b);          \
  a = Rotl(a, s) + (b)
#define MD5_I(a, b, c, d, x, t, s) \
  a += (x) + (t);                  \
  a += ((b) | ~(d)) ^ (c);         \
  a = Rotl(a, s) + (b)
// Expands to three statements, so an unbraced if or loop would govern only the first.
#define MD5_STEP(f, a, b, c, d, x, t, s) f(a, b, c, d, x, t, s)

}  // namespace

// The bytes in pending_ may stay stale, since pending_size_ says how many of them count.
void Md5::Reset() {
  state_[0] = 0x67452301u;
  state_[1] = 0xefcdab89u;
  state_[2] = 0x98badcfeu;
  state_[3] = 0x10325476u;
  length_ = 0;
  pending_size_ = 0;
}

// Adds no padding or length: p must supply count * 64 readable bytes, and a count of 0 leaves the
// state unchanged.
void Md5Compress(uint32_t state[4], const uint8_t* p, size_t count) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; count > 0; --count, p += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = Load32(p + 4 * i);
    const uint32_t aa = a, bb = b, cc = c, dd = d;

    // Values never move between variables; the argument order rotates instead, so steps overwrite
    // a, d, c, b in turn. The constants, shifts and word order must match the table in
    // md5_lanes.cpp, as a message can start in a vector kernel and end here.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478u, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756u, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070dbu, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceeeu, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0fafu, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62au, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613u, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501u, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8u, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7afu, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1u, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7beu, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122u, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193u, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438eu, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821u, 22);

    // From here the words are taken out of order: index 5i + 1 mod 16 in this round, then 3i + 5,
    // then 7i.
    MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562u, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340u, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51u, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aau, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105du, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453u, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681u, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8u, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6u, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6u, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87u, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14edu, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905u, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8u, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9u, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8au, 20);

    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681u, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380cu, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9u, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70u, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fau, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05u, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039u, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5u, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8u, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665u, 23);

    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244u, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7u, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039u, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3u, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47du, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1u, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4fu, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314u, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1u, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82u, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235u, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bbu, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391u, 21);

    // The block's input state is added back modulo 2^32, giving the chaining value for the next
    // block.
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

void Md5::Update(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  length_ += size;
  if (pending_size_ > 0) {
    // With 60 bytes pending and 10 arriving, take is 4: the buffer fills and is compressed, and
    // the other 6 bytes end up pending.
    const size_t take = size < 64 - pending_size_ ? size : 64 - pending_size_;
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    size -= take;
    // Still short of a block means all the input was taken.
    if (pending_size_ < 64) return;
    Md5Compress(state_, pending_, 1);
    pending_size_ = 0;
  }
  // The buffer is empty by now, so reading directly from p keeps the bytes in order.
  Md5Compress(state_, p, size / 64);
  p += size / 64 * 64;
  size %= 64;
  if (size > 0) {
    std::memcpy(pending_, p, size);
    pending_size_ = size;
  }
}

void Md5::Final(uint8_t digest[kDigestSize]) {
  // Must be computed before the Update below, which adds the padding to length_.
  const uint64_t bits = length_ * 8;
  uint8_t tail[128] = {0x80};
  // Pads to 56 mod 64, leaving 8 bytes for the length. With 55 pending, pad is 1 and one block
  // suffices; with 56 it is 64 and the padding spills into a second block.
  const size_t pad = pending_size_ < 56 ? 56 - pending_size_ : 120 - pending_size_;
  for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<uint8_t>(bits >> (8 * i));
  // Ends exactly on a block boundary, so nothing stays pending and state_ is final.
  Update(tail, pad + 8);
  for (int i = 0; i < 4; ++i) Store32(digest + 4 * i, state_[i]);
  Reset();
}

void Md5::Digest(const void* data, size_t size, uint8_t digest[kDigestSize]) {
  Md5 md;
  md.Update(data, size);
  md.Final(digest);
}

}  // namespace tarnex
