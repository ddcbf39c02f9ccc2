#include "store/lzrw1.h"

#include <algorithm>
#include <cstring>

namespace qdb {
namespace {

constexpr uint8_t kCoded = 0x40;
constexpr uint8_t kStored = 0x80;
constexpr size_t kMaxRun = 4095;
constexpr size_t kMaxOffset = 4095;
constexpr size_t kMaxCopy = 18;

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kWordCompare = true;
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}
inline int TrailingZeros(uint64_t v) {
  return __builtin_ctzll(v);
}
inline int LeadingZeros(uint32_t v) {
  return __builtin_clz(v);
}
#else
constexpr bool kWordCompare = false;
inline uint64_t Load64(const uint8_t*) {
  return 0;
}
inline int TrailingZeros(uint64_t) {
  return 0;
}
inline int LeadingZeros(uint32_t v) {
  int n = 0;
  while (!(v & 0x80000000u)) v <<= 1, ++n;
  return n;
}
#endif

// Number of equal leading bytes of a and q, at most `most` (<= 18).
inline size_t MatchLength(const uint8_t* a, const uint8_t* q, size_t most) {
  size_t m = 0;
  if (kWordCompare && most == kMaxCopy) {
    uint64_t d = Load64(a) ^ Load64(q);
    if (d) return static_cast<size_t>(TrailingZeros(d) / 8);
    d = Load64(a + 8) ^ Load64(q + 8);
    if (d) return 8 + static_cast<size_t>(TrailingZeros(d) / 8);
    m = 16;
  }
  while (m < most && a[m] == q[m]) ++m;
  return m;
}

}  // namespace

size_t EncodeBlock(const uint8_t* s, size_t n, uint8_t* o) {
  int16_t hash[4096];
  memset(hash, 0xFF, sizeof hash);  // all -1
  o[0] = kCoded;
  uint8_t* z = o + 1;            // the current control word
  uint8_t* y = o + 3;            // the next output byte
  uint8_t* const y_end = o + n;  // past this the block would not shrink
  size_t x = 0;
  unsigned b = 0, c = 0;
  while (x < n && y <= y_end) {
    if (b > 15) {
      z[0] = static_cast<uint8_t>(c >> 8);
      z[1] = static_cast<uint8_t>(c);
      z = y;
      y += 2;
      b = 0;
    }
    const uint8_t v = s[x];
    if (x + 1 < n && s[x + 1] == v) {
      size_t r = 2;
      const size_t r_max = std::min(kMaxRun, n - x);
      while (r < r_max && s[x + r] == v) ++r;
      if (r >= 16) {
        y[0] = 0;
        y[1] = static_cast<uint8_t>((r - 16) >> 8);
        y[2] = static_cast<uint8_t>(r - 16);
        y[3] = v;
        y += 4;
        x += r;
        c = (c << 1) | 1;
        ++b;
        continue;
      }
    }
    // The two bytes past the end of the slice hash as zero.
    unsigned s1, s2;
    if (x + 2 < n) {
      s1 = s[x + 1];
      s2 = s[x + 2];
    } else {
      s1 = x + 1 < n ? s[x + 1] : 0;
      s2 = 0;
    }
    const unsigned h = (((((unsigned{v} << 4) ^ s1) << 4) ^ s2) * 40543u >> 4) & 0xFFF;
    const int p = hash[h];
    hash[h] = static_cast<int16_t>(x);
    size_t m = 0;
    if (p >= 0 && x - static_cast<size_t>(p) <= kMaxOffset)
      m = MatchLength(s + x, s + p, std::min(kMaxCopy, n - x));
    if (m >= 3) {
      const unsigned k = static_cast<unsigned>(((x - p) << 4) + (m - 3));
      y[0] = static_cast<uint8_t>(k >> 8);
      y[1] = static_cast<uint8_t>(k);
      y += 2;
      x += m;
      c = (c << 1) | 1;
    } else {
      *y++ = v;
      ++x;
      c <<= 1;
    }
    ++b;
  }
  c = b >= 16 ? c : (c << (16 - b));
  z[0] = static_cast<uint8_t>(c >> 8);
  z[1] = static_cast<uint8_t>(c);
  if (y > y_end) {
    o[0] = kStored;
    memcpy(o + 1, s, n);
    return n + 1;
  }
  return static_cast<size_t>(y - o);
}

namespace {

// Output room past the limit for copies done in whole 8-byte words.
constexpr size_t kDecodeSlack = 32;

// How decoding a coded block ended: kFull when its output would pass the limit.
enum class Decoded { kOk, kDamaged, kFull };

// Decodes a coded block's items (after the kind byte) into dst, which has room for limit +
// kDecodeSlack bytes; *produced gets the length.
Decoded DecodeItems(const uint8_t* i, const uint8_t* const end, uint8_t* const dst, size_t limit,
                    size_t* produced) {
  uint8_t* y = dst;
  uint8_t* const y_end = dst + limit;
  while (i < end) {
    if (end - i < 2) return Decoded::kDamaged;
    uint32_t control = ((uint32_t{i[0]} << 8) | i[1]) << 16;
    i += 2;
    int left = 16;
    while (left > 0 && i < end) {
      // A stretch of literals in one step.
      // (a set bit lies among the `left` live bits, so its position is below left)
      int lits = control == 0 ? left : LeadingZeros(control);
      if (lits > 0) {
        const size_t avail = static_cast<size_t>(end - i);
        const size_t take = std::min(static_cast<size_t>(lits), avail);
        if (take > static_cast<size_t>(y_end - y)) return Decoded::kFull;
        if (avail >= 16) {
          memcpy(y, i, 16);
        } else {
          memcpy(y, i, take);
        }
        y += take;
        i += take;
        left -= lits;
        control <<= lits;
        continue;
      }
      control <<= 1;
      --left;
      if (end - i < 2) return Decoded::kDamaged;
      const unsigned b0 = i[0], b1 = i[1];
      i += 2;
      const size_t p = b0 * 16 + (b1 >> 4);
      if (p != 0) {
        const size_t len = (b1 & 0x0F) + 3;
        if (p > static_cast<size_t>(y - dst)) return Decoded::kDamaged;
        if (len > static_cast<size_t>(y_end - y)) return Decoded::kFull;
        const uint8_t* from = y - p;
        if (p >= kMaxCopy) {  // source and destination do not overlap
          memcpy(y, from, 16);
          memcpy(y + 16, from + 16, 2);
        } else if (p >= 8) {
          // Up to 24 bytes in word steps; each word's source is already written.
          memcpy(y, from, 8);
          memcpy(y + 8, from + 8, 8);
          memcpy(y + 16, from + 16, 8);
        } else {
          for (size_t t = 0; t < len; ++t) y[t] = from[t];
        }
        y += len;
      } else {
        if (end - i < 2) return Decoded::kDamaged;
        const size_t len = b1 * 256 + i[0] + 16;
        const uint8_t v = i[1];
        i += 2;
        if (len > static_cast<size_t>(y_end - y)) return Decoded::kFull;
        memset(y, v, len);
        y += len;
      }
    }
  }
  *produced = static_cast<size_t>(y - dst);
  return Decoded::kOk;
}

// Decodes one block, appending to out.
bool AppendBlock(const uint8_t* src, size_t m, size_t limit, std::string* out) {
  if (m < 2) return true;
  if (src[0] == kStored) {
    if (m - 1 > limit) return false;
    out->append(reinterpret_cast<const char*>(src + 1), m - 1);
    return true;
  }
  if (src[0] != kCoded) return false;
  if (limit > kSliceSize) limit = kSliceSize;
  // Room first for what the block can give without a run: an item of two bytes copies at most
  // 18, so nine times the block's length. Only a block with runs can need more; it is decoded
  // again with room for the whole limit. A small block thus does not zero a whole slice's room.
  size_t room = std::min(limit, (m - 1) * 9);
  const size_t base = out->size();
  for (;;) {
    out->resize(base + room + kDecodeSlack);
    size_t produced = 0;
    const Decoded r =
        DecodeItems(src + 1, src + m, reinterpret_cast<uint8_t*>(&(*out)[base]), room, &produced);
    if (r == Decoded::kFull && room < limit) {
      room = limit;
      continue;
    }
    out->resize(r == Decoded::kOk ? base + produced : base);
    return r == Decoded::kOk;
  }
}

}  // namespace

bool DecodeBlock(const uint8_t* src, size_t m, size_t limit, std::string* out) {
  return AppendBlock(src, m, limit, out);
}

void EncodeItem(const uint8_t* data, size_t size, std::string* body) {
  body->clear();
  uint8_t block[kSliceSize + kBlockSlack];
  for (size_t at = 0; at < size; at += kSliceSize) {
    size_t n = size - at < kSliceSize ? size - at : kSliceSize;
    size_t m = EncodeBlock(data + at, n, block);
    body->push_back(static_cast<char>(m & 0xFF));
    body->push_back(static_cast<char>(m >> 8));
    body->append(reinterpret_cast<const char*>(block), m);
  }
}

bool DecodeItem(const uint8_t* body, size_t size, std::string* out) {
  out->clear();
  size_t i = 0;
  while (i < size) {
    if (size - i < 2) return false;
    size_t m = body[i] | (static_cast<size_t>(body[i + 1]) << 8);
    i += 2;
    if (m > size - i) return false;
    if (!AppendBlock(body + i, m, kSliceSize, out)) return false;
    i += m;
  }
  return true;
}

}  // namespace qdb
