// A digest as lower-case hex, as RFC 1321 prints its test results (for the digest tests).
#pragma once
#include <cstdint>
#include <string>

#include "scan/md5.h"

namespace tarnex {

inline std::string Hex(const uint8_t* d) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < Md5::kDigestSize; ++i) {
    s += kHex[d[i] >> 4];
    s += kHex[d[i] & 15];
  }
  return s;
}

}  // namespace tarnex
