#include "scan/md5.h"
#include "scan/md5_test_hex.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnex {
namespace {

// The test suite of RFC 1321, appendix A.5.
TEST(Md5Test, Rfc1321Vectors) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    uint8_t d[Md5::kDigestSize];
    Md5::Digest(c.input, std::string(c.input).size(), d);
    EXPECT_EQ(Hex(d), c.digest) << "input \"" << c.input << "\"";
  }
}

// Feeding a message in pieces of any size gives the digest of the whole, including the padding
// boundaries at 55, 56, 63 and 64 bytes; Final leaves the object ready for the next message.
TEST(Md5Test, PiecewiseUpdatesAndReuse) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 7 + 3);
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 127u, 128u, 300u}) {
    uint8_t whole[Md5::kDigestSize];
    Md5::Digest(message.data(), length, whole);
    Md5 md;
    for (size_t piece : {1u, 3u, 63u, 64u, 65u}) {
      for (size_t at = 0; at < length; at += piece)
        md.Update(message.data() + at, std::min(piece, length - at));
      uint8_t parts[Md5::kDigestSize];
      md.Final(parts);
      EXPECT_EQ(Hex(parts), Hex(whole)) << "length " << length << " piece " << piece;
    }
  }
}

}  // namespace
}  // namespace tarnex
