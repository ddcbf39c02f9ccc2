#include "store/lzrw1.h"

#include <cstring>

namespace qdb {
namespace {

constexpr uint8_t kCoded = 0x40;
constexpr uint8_t kStored = 0x80;
constexpr size_t kMaxRun = 4095;
constexpr size_t kMaxOffset = 4095;
constexpr size_t kMaxCopy = 18;

}  // namespace

size_t EncodeBlock(const uint8_t* s, size_t n, uint8_t* o) {
  int16_t hash[4096];
  memset(hash, 0xFF, sizeof hash);  // all -1
  o[0] = kCoded;
  size_t z = 1, y = 3, x = 0;
  unsigned b = 0;
  uint16_t c = 0;
  while (x < n && y <= n) {
    if (b > 15) {
      o[z] = static_cast<uint8_t>(c >> 8);
      o[z + 1] = static_cast<uint8_t>(c);
      z = y;
      y += 2;
      b = 0;
    }
    size_t r = 1;
    while (x + r < n && r < kMaxRun && s[x + r] == s[x]) ++r;
    if (r >= 16) {
      o[y] = 0;
      o[y + 1] = static_cast<uint8_t>((r - 16) >> 8);
      o[y + 2] = static_cast<uint8_t>(r - 16);
      o[y + 3] = s[x];
      y += 4;
      x += r;
      c = static_cast<uint16_t>(2 * c + 1);
    } else {
      // The two bytes past the end of the slice hash as zero.
      unsigned s1 = x + 1 < n ? s[x + 1] : 0, s2 = x + 2 < n ? s[x + 2] : 0;
      unsigned h = ((((((unsigned)s[x] << 4) ^ s1) << 4) ^ s2) * 40543u >> 4) & 0xFFF;
      int p = hash[h];
      hash[h] = static_cast<int16_t>(x);
      size_t m = 0;
      if (p != -1 && x - static_cast<size_t>(p) <= kMaxOffset) {
        while (m < kMaxCopy && x + m < n && s[x + m] == s[p + m]) ++m;
      }
      if (m >= 3) {
        unsigned k = static_cast<unsigned>(((x - p) << 4) + (m - 3));
        o[y] = static_cast<uint8_t>(k >> 8);
        o[y + 1] = static_cast<uint8_t>(k);
        y += 2;
        x += m;
        c = static_cast<uint16_t>(2 * c + 1);
      } else {
        o[y++] = s[x++];
        c = static_cast<uint16_t>(2 * c);
      }
    }
    ++b;
  }
  c = static_cast<uint16_t>(b >= 16 ? c : (static_cast<unsigned>(c) << (16 - b)));
  o[z] = static_cast<uint8_t>(c >> 8);
  o[z + 1] = static_cast<uint8_t>(c);
  if (y > n) {
    o[0] = kStored;
    memcpy(o + 1, s, n);
    return n + 1;
  }
  return y;
}

bool DecodeBlock(const uint8_t* src, size_t m, size_t limit, std::string* out) {
  if (m < 2) return true;
  if (src[0] == kStored) {
    if (m - 1 > limit) return false;
    out->append(reinterpret_cast<const char*>(src + 1), m - 1);
    return true;
  }
  if (src[0] != kCoded) return false;
  // Decode into a fixed buffer, then append: the copies refer to this slice only.
  uint8_t buf[kSliceSize];
  if (limit > kSliceSize) limit = kSliceSize;
  size_t y = 0, i = 1;
  const size_t end = m;
  unsigned control = 0, bits = 0;
  while (i < end) {
    if (bits == 0) {
      if (end - i < 2) return false;
      control = (static_cast<unsigned>(src[i]) << 8) | src[i + 1];
      i += 2;
      bits = 16;
      if (i == end) break;
    }
    bool pair = (control & 0x8000) != 0;
    control <<= 1;
    --bits;
    if (!pair) {
      if (y >= limit) return false;
      buf[y++] = src[i++];
      continue;
    }
    if (end - i < 2) return false;
    unsigned b0 = src[i], b1 = src[i + 1];
    i += 2;
    size_t p = b0 * 16 + (b1 >> 4);
    if (p != 0) {
      size_t len = (b1 & 0x0F) + 3;
      if (p > y || len > limit - y) return false;
      const uint8_t* from = buf + y - p;
      if (p >= len) {
        memcpy(buf + y, from, len);
      } else {
        for (size_t k = 0; k < len; ++k) buf[y + k] = from[k];
      }
      y += len;
    } else {
      if (end - i < 2) return false;
      size_t len = b1 * 256 + src[i] + 16;
      uint8_t v = src[i + 1];
      i += 2;
      if (len > limit - y) return false;
      memset(buf + y, v, len);
      y += len;
    }
  }
  out->append(reinterpret_cast<const char*>(buf), y);
  return true;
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
    if (!DecodeBlock(body + i, m, kSliceSize, out)) return false;
    i += m;
  }
  return true;
}

}  // namespace qdb
