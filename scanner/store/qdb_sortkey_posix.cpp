// Sort keys for the portable collation (platform/collate_posix.cpp), level by level:
//   1. the primary weight of every character except hyphen and apostrophe, one byte each (two
//      for the weights of control and high bytes), then 0x01: a text whose weights run out
//      first is the smaller;
//   2. with case: one bit per character of level 1, set for an upper-case letter (both texts
//      have as many characters there once level 1 is equal);
//   3. per hyphen or apostrophe, in text order: its position counted down from 0xFFFFFFFF (an
//      earlier one weighs more), then 0 for an apostrophe or 1 for a hyphen; a text with more of
//      them is longer, so the greater.
#include <cstdint>
#include <cstring>

#include "platform/collate_weights_posix.h"
#include "store/qdb_sortkey.h"

namespace qdb {
namespace {

// Single-byte codes run from 0x02 up to kTwoByte - 1; higher weights take kTwoByte and a second
// byte.
constexpr unsigned kTwoByte = 0xF0;

using platform::CollateIsSpecial;
// Writes the sort key into `sink`, which returns false once it takes no more bytes. With
// `from_level2`, the first level is taken as written already.
template <class Sink>
void Encode(std::string_view key, bool case_sensitive, Sink& sink, bool from_level2 = false) {
  const platform::CollateWeights& t = platform::CollateWeightTable();
  size_t specials = 0;
  for (const char ch : key) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (CollateIsSpecial(c)) {
      ++specials;
      continue;
    }
    if (from_level2) continue;
    const unsigned code = t.primary[c] + 1u;
    if (code < kTwoByte) {
      if (!sink(code)) return;
    } else if (!sink(kTwoByte) || !sink(code - kTwoByte)) {
      return;
    }
  }
  if (!sink(1)) return;
  if (case_sensitive) {
    unsigned bits = 0, filled = 0;
    for (const char c : key) {
      if (CollateIsSpecial(static_cast<unsigned char>(c))) continue;
      bits = (bits << 1) | (c >= 'A' && c <= 'Z' ? 1u : 0u);
      if (++filled == 8) {
        if (!sink(bits)) return;
        bits = filled = 0;
      }
    }
    if (filled > 0 && !sink((bits << (8 - filled)) & 0xFF)) return;
  }
  if (specials == 0) return;
  for (size_t i = 0; i < key.size(); ++i) {
    if (!CollateIsSpecial(static_cast<unsigned char>(key[i]))) continue;
    const uint32_t down = 0xFFFFFFFFu - static_cast<uint32_t>(i);
    for (int shift = 24; shift >= 0; shift -= 8) {
      if (!sink((down >> shift) & 0xFF)) return;
    }
    if (!sink(key[i] == '-' ? 1 : 0)) return;
  }
}

// The first-level bytes of every character as a table: no test per character in the loop that
// makes most heads (a key search makes one per probe key, a list one per key).
struct FirstLevel {
  uint8_t size[256];  // 0 (hyphen, apostrophe), 1 or 2 bytes
  uint8_t byte[256][2];
  uint8_t special[256];  // 1 for hyphen and apostrophe
  FirstLevel() {
    const platform::CollateWeights& t = platform::CollateWeightTable();
    for (unsigned c = 0; c < 256; ++c) {
      const unsigned code = t.primary[c] + 1u;
      byte[c][0] = byte[c][1] = 0;
      special[c] = CollateIsSpecial(static_cast<unsigned char>(c)) ? 1 : 0;
      if (special[c]) {
        size[c] = 0;
      } else if (code < kTwoByte) {
        size[c] = 1;
        byte[c][0] = static_cast<uint8_t>(code);
      } else {
        size[c] = 2;
        byte[c][0] = static_cast<uint8_t>(kTwoByte);
        byte[c][1] = static_cast<uint8_t>(code - kTwoByte);
      }
    }
  }
};

}  // namespace

void MakeSortKey(std::string_view key, bool case_sensitive, std::string* out) {
  out->clear();
  auto sink = [out](unsigned byte) {
    out->push_back(static_cast<char>(byte));
    return true;
  };
  Encode(key, case_sensitive, sink);
}

void MakeSortKeyHead(std::string_view key, bool case_sensitive, unsigned char* out, size_t n) {
  static const FirstLevel first;
  const unsigned char* const k = reinterpret_cast<const unsigned char*>(key.data());
  const size_t size = key.size();
  size_t used = 0, i = 0, specials = 0;
  // The first level straight into the head while a character's two bytes still fit (a one-byte
  // code's second byte is written over next), then byte by byte.
  for (; i < size && used + 2 <= n; ++i) {
    const unsigned char c = k[i];
    out[used] = first.byte[c][0];
    out[used + 1] = first.byte[c][1];
    used += first.size[c];
    specials += first.special[c];
  }
  for (; i < size && used < n; ++i) {
    const unsigned char c = k[i];
    if (first.size[c] != 0) out[used++] = first.byte[c][0];
    specials += first.special[c];
  }
  if (used == n) return;
  // The key's whole first level is in: the later levels follow it, zero bytes after them.
  size_t filled = used;
  auto sink = [out, n, &filled](unsigned byte) {
    if (filled == n) return false;
    out[filled++] = static_cast<unsigned char>(byte);
    return true;
  };
  if (case_sensitive || specials > 0) {
    Encode(key, case_sensitive, sink, true);
  } else {
    sink(1);  // the end of the first level is the whole key
  }
  if (filled < n) std::memset(out + filled, 0, n - filled);
}

}  // namespace qdb
