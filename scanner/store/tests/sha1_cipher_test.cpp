// SHA-1 against the FIPS 180-1 vectors; the section cipher against a plain restatement.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "store/qdb_cipher.h"
#include "store/sha1.h"

namespace {

std::string Hex(const qdb::Sha1Digest& d) {
  std::string s;
  // Two hex digits and the terminating zero that snprintf writes.
  char b[3];
  for (uint8_t v : d) {
    snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

}  // namespace

TEST(Sha1Test, Fips180Vectors) {
  EXPECT_EQ(Hex(qdb::Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // These 56 characters with the 0x80 byte and the 8-byte length make 65, one more than a 64-byte
  // block, so the padding spills into a second block.
  EXPECT_EQ(Hex(qdb::Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // A million bytes are exactly 15625 blocks, so the padding forms a block of its own.
  EXPECT_EQ(Hex(qdb::Sha1(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(Hex(qdb::Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(CipherTest, ChunkSizeDependsOnLengthOnly) {
  struct {
    // The chunk is the length held between 1024 and 524288: 5000 stays 5000, and 524289 is cut to
    // 524288.
    int64_t length;
    size_t chunk;
  } cases[] = {{0, 1024},    {1, 1024},        {1023, 1024},     {1024, 1024},
               {5000, 5000}, {524288, 524288}, {524289, 524288}, {2000000, 524288}};
  for (const auto& c : cases) EXPECT_EQ(qdb::CipherChunkSize(c.length), c.chunk) << c.length;
}

TEST(CipherTest, KeystreamIsTheLinearCongruentialSequence) {
  const uint32_t seed = 0x12345678;
  for (size_t size : {0u, 1u, 3u, 4u, 7u, 64u, 1027u}) {
    // Zeros as input leave the bare keystream in the buffer, so it can be compared byte by byte.
    std::vector<uint8_t> data(size, 0);
    qdb::CipherChunk(data.data(), size, seed);
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
      bool whole_word = i / 4 < size / 4;
      // A whole word takes one step of the sequence and gives its four bytes, low byte first; each
      // leftover byte takes a step of its own and uses the low byte. Size 7 therefore makes 1 + 3
      // = 4 steps.
      if (!whole_word || i % 4 == 0) x = 1664525u * x + 1013904223u;
      uint8_t expect =
          whole_word ? static_cast<uint8_t>(x >> (8 * (i % 4))) : static_cast<uint8_t>(x);
      ASSERT_EQ(data[i], expect) << "size " << size << " byte " << i;
    }
    // The same call with the same seed undoes itself, so the zeros must come back.
    qdb::CipherChunk(data.data(), size, seed);
    EXPECT_EQ(data, std::vector<uint8_t>(size, 0));
  }
}

TEST(CipherTest, KeysComeFromDoubleDigest) {
  qdb::PasswordKeys k = qdb::MakePasswordKeys("morvitash");
  EXPECT_EQ(k.section_key, qdb::Sha1("morvitash"));
  EXPECT_EQ(k.check_value, qdb::Sha1(k.section_key.data(), 20));
  uint32_t seed = 0;
  // Folds the digest's five little-endian words together with XOR; byte 5, for example, is shifted
  // by 8 * (5 % 4) = 8 bits.
  for (int i = 0; i < 20; ++i) seed ^= static_cast<uint32_t>(k.section_key[i]) << (8 * (i % 4));
  EXPECT_EQ(k.seed, seed);
}
