// The digests of several messages at once, in every unit this processor runs, against the one
// message code (md5_test.cpp checks that against RFC 1321).
#include "scan/md5_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "scan/md5.h"
#include "scan/md5_test_hex.h"

namespace tarnex {
namespace {

std::vector<Md5Unit> UsableUnits() {
  std::vector<Md5Unit> units;
  for (Md5Unit u : {Md5Unit::kScalar, Md5Unit::kSse2, Md5Unit::kAvx2, Md5Unit::kAvx512})
    if (Md5UnitUsable(u, true)) units.push_back(u);
  return units;
}

TEST(Md5LanesTest, UnitsThisProcessorRuns) {
  const std::vector<Md5Unit> units = UsableUnits();
  std::string names;
  for (Md5Unit u : units) names += std::string(" ") + Md5UnitName(u);
  std::printf("units:%s\n", names.c_str());
  EXPECT_EQ(units.back(), Md5BestUnit(true));
#if defined(__x86_64__)
  // Part of the 64-bit architecture: the vector code is always tested here.
  EXPECT_TRUE(Md5UnitUsable(Md5Unit::kSse2, false));
#endif
}

// The test suite of RFC 1321, appendix A.5, digested together: seven lanes of different lengths
// (0 to 80 bytes, one and two padded blocks), and each vector in a batch of copies of itself.
TEST(Md5LanesTest, Rfc1321VectorsSideBySide) {
  const char* const input[] = {
      "",
      "a",
      "abc",
      "message digest",
      "abcdefghijklmnopqrstuvwxyz",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890"};
  const char* const expected[] = {
      "d41d8cd98f00b204e9800998ecf8427e", "0cc175b9c0f1b6a831c399e269772661",
      "900150983cd24fb0d6963f7d28e17f72", "f96b697d7cb7938d525a2f31aaf161d0",
      "c3fcd3d76192e4007dfb496cca67e13b", "d174ab98d277d9f5a5611c2c9f419d9f",
      "57edf4a22be3c955ac49da2e2107b67a"};
  constexpr size_t kCount = 7;
  for (Md5Unit unit : UsableUnits()) {
    const uint8_t* data[kCount];
    size_t size[kCount];
    uint8_t digest[kCount][16];
    for (size_t i = 0; i < kCount; ++i) {
      data[i] = reinterpret_cast<const uint8_t*>(input[i]);
      size[i] = std::string(input[i]).size();
    }
    Md5Messages(unit, data, size, kCount, digest);
    for (size_t i = 0; i < kCount; ++i)
      EXPECT_EQ(Hex(digest[i]), expected[i]) << Md5UnitName(unit) << " \"" << input[i] << "\"";
    for (size_t i = 0; i < kCount; ++i) {
      const uint8_t* same[9];
      size_t same_size[9];
      uint8_t same_digest[9][16];
      std::fill(same, same + 9, data[i]);
      std::fill(same_size, same_size + 9, size[i]);
      Md5Messages(unit, same, same_size, 9, same_digest);
      for (size_t k = 0; k < 9; ++k)
        EXPECT_EQ(Hex(same_digest[k]), expected[i]) << Md5UnitName(unit) << " copy " << k;
    }
  }
}

// Every length from 0 to 10241 (the largest fingerprint input), each message at its own offset
// of a byte pattern, in batches of many sizes whose lanes end at different blocks and are
// refilled: every digest equals the one message code's.
TEST(Md5LanesTest, EveryLengthUpToAFingerprintHeadInUnevenBatches) {
  constexpr size_t kMaxLength = 10241;
  std::vector<uint8_t> pattern(kMaxLength + 4096);
  uint32_t x = 0x9e3779b9u;
  for (uint8_t& b : pattern) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 23);
  }
  // Lengths in a scrambled order, so that neighbours in a batch differ widely.
  std::vector<size_t> lengths(kMaxLength + 1);
  for (size_t i = 0; i <= kMaxLength; ++i) lengths[i] = (i * 7919) % (kMaxLength + 1);
  std::vector<const uint8_t*> data(lengths.size());
  std::vector<std::string> expected(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i) {
    data[i] = pattern.data() + (i * 37) % 4096;
    uint8_t d[16];
    Md5::Digest(data[i], lengths[i], d);
    expected[i] = Hex(d);
  }
  const size_t batch_sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 64, 65, 200};
  for (Md5Unit unit : UsableUnits()) {
    size_t at = 0, wrong = 0;
    std::unique_ptr<uint8_t[][16]> digest(new uint8_t[lengths.size()][16]);
    for (size_t b = 0; at < lengths.size(); ++b) {
      const size_t n = std::min(batch_sizes[b % 13], lengths.size() - at);
      Md5Messages(unit, data.data() + at, lengths.data() + at, n, digest.get() + at);
      at += n;
    }
    for (size_t i = 0; i < lengths.size(); ++i) {
      if (Hex(digest[i]) == expected[i]) continue;
      if (++wrong <= 5)
        ADD_FAILURE() << Md5UnitName(unit) << " length " << lengths[i] << ": " << Hex(digest[i])
                      << " expected " << expected[i];
    }
    EXPECT_EQ(wrong, 0u) << Md5UnitName(unit);
  }
}

}  // namespace
}  // namespace tarnex
