// SHA-1 (FIPS 180-1), used for the password check value and the section key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qdb {

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest Sha1(const void* data, size_t size);
inline Sha1Digest Sha1(const std::string& s) {
  return Sha1(s.data(), s.size());
}

}  // namespace qdb
