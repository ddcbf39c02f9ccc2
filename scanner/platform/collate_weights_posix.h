// The primary weights of the portable collation (collate_posix.cpp), shared with the store's
// sort keys so that both order texts by the one table:
//   blank, punctuation, symbols, digits, letters without case (kOrder), then every other byte
//   after 'z' by its value; hyphen and apostrophe weigh 0 here (they are compared last).
#pragma once

#include <array>
#include <cstdint>

namespace platform {

struct CollateWeights {
  std::array<uint16_t, 256> primary{};  // 0: hyphen or apostrophe
  CollateWeights() {
    static constexpr char kOrder[] =
        " !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>0123456789abcdefghijklmnopqrstuvwxyz";
    uint16_t w = 1;
    for (const char* p = kOrder; *p; ++p) primary[static_cast<unsigned char>(*p)] = w++;
    for (int c = 'A'; c <= 'Z'; ++c) primary[c] = primary[c - 'A' + 'a'];
    for (int c = 1; c < 256; ++c) {
      if (primary[c] == 0 && c != '-' && c != '\'') primary[c] = static_cast<uint16_t>(w + c);
    }
    primary[0] = w;  // a zero byte never occurs in a key; give it a place all the same
  }
};

inline const CollateWeights& CollateWeightTable() {
  static const CollateWeights table;
  return table;
}

// Hyphen and apostrophe: left out of the first levels, weighed by position last.
inline bool CollateIsSpecial(unsigned char c) {
  return c == '-' || c == '\'';
}

}  // namespace platform
