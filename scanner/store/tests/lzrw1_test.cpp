// Item compression: blocks derived by hand from the encoder's rules, round trips, damaged input.
#include "store/lzrw1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "test_util.h"

using qdbtest::Bytes;

namespace {

std::string EncodeSlice(const std::string& s) {
  std::string out(s.size() + qdb::kBlockSlack, '\0');
  size_t m = qdb::EncodeBlock(reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                              reinterpret_cast<uint8_t*>(&out[0]));
  out.resize(m);
  return out;
}

std::string Decode(const std::string& block, bool* ok) {
  std::string out;
  *ok = qdb::DecodeBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size(),
                         qdb::kSliceSize, &out);
  return out;
}

// The encoder's rules written out step by step, without any shortcut: the production encoder
// must give the same bytes for every slice.
std::string ReferenceEncode(const std::string& str) {
  const auto* s = reinterpret_cast<const uint8_t*>(str.data());
  const size_t n = str.size();
  std::vector<int> h(4096, -1);
  std::vector<uint8_t> o(n + 8);
  o[0] = 0x40;
  size_t z = 1, y = 3, x = 0, b = 0;
  uint16_t c = 0;
  auto at = [&](size_t i) -> unsigned { return i < n ? s[i] : 0; };
  while (x < n && y <= n) {
    if (b > 15) {
      o[z] = c >> 8;
      o[z + 1] = c & 0xFF;
      z = y;
      y += 2;
      b = 0;
    }
    size_t r = 1;
    while (x + r < n && s[x + r] == s[x] && r < 4095) ++r;
    if (r >= 16) {
      o[y] = 0;
      o[y + 1] = static_cast<uint8_t>((r - 16) >> 8);
      o[y + 2] = static_cast<uint8_t>((r - 16) & 0xFF);
      o[y + 3] = s[x];
      y += 4;
      x += r;
      c = static_cast<uint16_t>(2 * c + 1);
    } else {
      unsigned hv = ((((((at(x) << 4) ^ at(x + 1)) << 4) ^ at(x + 2)) * 40543u) >> 4) & 0xFFF;
      int p = h[hv];
      h[hv] = static_cast<int>(x);
      size_t m = 0;
      if (p != -1 && x - p <= 4095) {
        while (m < 18 && x + m < n && s[x + m] == s[p + m]) ++m;
      }
      if (m >= 3) {
        unsigned k = static_cast<unsigned>(((x - p) << 4) + (m - 3));
        o[y] = static_cast<uint8_t>(k >> 8);
        o[y + 1] = static_cast<uint8_t>(k & 0xFF);
        y += 2;
        x += m;
        c = static_cast<uint16_t>(2 * c + 1);
      } else {
        o[y] = s[x];
        y += 1;
        x += 1;
        c = static_cast<uint16_t>(2 * c);
      }
    }
    b += 1;
  }
  c = static_cast<uint16_t>(c << (16 - b));
  o[z] = c >> 8;
  o[z + 1] = c & 0xFF;
  if (y > n) {
    std::string stored(1, '\x80');
    return stored + str;
  }
  return std::string(reinterpret_cast<const char*>(o.data()), y);
}

}  // namespace

TEST(Lzrw1Test, EncoderFollowsTheRulesExactly) {
  std::mt19937 rng(21);
  for (int round = 0; round < 400; ++round) {
    size_t n = 1 + rng() % (round < 300 ? 3000 : 32768);
    std::string s(n, '\0');
    unsigned alphabet = 1 + rng() % (round % 3 == 0 ? 256 : 6);
    for (size_t i = 0; i < n; ++i) {
      if (i > 20 && rng() % 4 == 0) {  // repeats near and far, and runs
        size_t back = 1 + rng() % std::min<size_t>(i, 5000);
        size_t len = rng() % 40;
        for (size_t k = 0; k < len && i < n; ++k, ++i) s[i] = s[i - back];
        if (i >= n) break;
      }
      s[i] = static_cast<char>(rng() % alphabet);
    }
    ASSERT_EQ(EncodeSlice(s), ReferenceEncode(s)) << "round " << round << " size " << n;
  }
}

// "abc" x 7: three literals (the hashes of abc, bca, cab differ: 2749, 896, 20), then abc is
// found 3 back and 18 bytes are copied: K = (3 << 4) + 15 = 0x003F; 4 items, C = 0001b << 12.
TEST(Lzrw1Test, KnownSliceGivesKnownBlock) {
  std::string s;
  for (int i = 0; i < 7; ++i) s += "abc";
  EXPECT_EQ(EncodeSlice(s), Bytes({0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x3F}));
}

// 32,768 equal bytes: 8 runs of 4,095 (R - 16 = 4079 = 0x0FEF), then 8 left: a literal and a
// copy of 7 from 1 back (K = 0x14); items 1111 1111 01 -> C = 0x3FD << 6 = 0xFF40.
TEST(Lzrw1Test, EqualBytesBecomeRuns) {
  std::string expect = Bytes({0x40, 0xFF, 0x40});
  for (int i = 0; i < 8; ++i) expect += Bytes({0x00, 0x0F, 0xEF, 'x'});
  expect += Bytes({'x', 0x00, 0x14});
  EXPECT_EQ(EncodeSlice(std::string(32768, 'x')), expect);
}

TEST(Lzrw1Test, SliceThatDoesNotShrinkIsStored) {
  EXPECT_EQ(EncodeSlice("a"), Bytes({0x80, 'a'}));
  EXPECT_EQ(EncodeSlice("ab"), Bytes({0x80, 'a', 'b'}));
  EXPECT_EQ(EncodeSlice("abcdefgh"), std::string("\x80"
                                                 "abcdefgh",
                                                 9));
}

TEST(Lzrw1Test, ItemOf32769BytesGivesTwoPieces) {
  std::string item(32768, 'x');
  item += 'y';
  std::string body;
  qdb::EncodeItem(item, &body);
  ASSERT_EQ(body.size(), 2 + 38 + 2 + 2u);
  EXPECT_EQ(body.substr(0, 2), Bytes({38, 0}));
  EXPECT_EQ(body.substr(40), Bytes({2, 0, 0x80, 'y'}));
  std::string back;
  ASSERT_TRUE(qdb::DecodeItem(reinterpret_cast<const uint8_t*>(body.data()), body.size(), &back));
  EXPECT_EQ(back, item);
}

TEST(Lzrw1Test, EmptyItemHasNoPieces) {
  std::string body = "junk", back = "junk";
  qdb::EncodeItem(std::string(), &body);
  EXPECT_TRUE(body.empty());
  EXPECT_TRUE(qdb::DecodeItem(nullptr, 0, &back));
  EXPECT_TRUE(back.empty());
}

TEST(Lzrw1Test, RoundTripsOfManyKinds) {
  std::mt19937 rng(7);
  auto text = [&](size_t n) {
    static const char* words[] = {"trojan ", "scan ", "registry ", "HKEY_LOCAL_MACHINE\\",
                                  "run ",    "0123 ", "\r\n"};
    std::string s;
    while (s.size() < n) s += words[rng() % 7];
    s.resize(n);
    return s;
  };
  for (size_t n :
       {1u, 2u, 3u, 15u, 16u, 17u, 100u, 4095u, 4096u, 32767u, 32768u, 32769u, 100000u}) {
    std::string kinds[3] = {text(n), std::string(n, '\0'), std::string()};
    for (size_t i = 0; i < n; ++i) kinds[2].push_back(static_cast<char>(rng()));
    for (const std::string& item : kinds) {
      std::string body, back;
      qdb::EncodeItem(item, &body);
      ASSERT_TRUE(
          qdb::DecodeItem(reinterpret_cast<const uint8_t*>(body.data()), body.size(), &back));
      ASSERT_EQ(back, item) << "size " << n;
    }
  }
}

TEST(Lzrw1Test, DecoderCases) {
  struct Case {
    std::string block;
    bool ok;
    std::string out;
  } cases[] = {
      {"", true, ""},
      {Bytes({0x40}), true, ""},                                   // shorter than 2: nothing
      {Bytes({0x80, 'z'}), true, "z"},                             // stored
      {Bytes({0x40, 0x00, 0x00}), true, ""},                       // control word, no items
      {Bytes({0x40, 0x00}), false, ""},                            // control word cut short
      {Bytes({0x40, 0x00, 0x00, 'a', 'b'}), true, "ab"},           // literals
      {Bytes({0x40, 0x40, 0x00, 'a', 0x00, 0x10}), true, "aaaa"},  // copy overlapping output
      {Bytes({0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 'q'}), true, std::string(16, 'q')},  // run
      {Bytes({0x40, 0x80, 0x00, 0x00, 0x10}), false, ""},        // copy before the start
      {Bytes({0x40, 0x80, 0x00, 0x00}), false, ""},              // pair cut short
      {Bytes({0x40, 0x80, 0x00, 0x00, 0x00, 0x00}), false, ""},  // run cut short
      {Bytes({0x41, 0x00, 0x00}), false, ""},                    // unknown kind
      // A run that gives more than nine bytes per block byte, alone, before a literal, and
      // before a copy from before the start.
      {Bytes({0x40, 0x80, 0x00, 0x00, 0x01, 0x00, 'q'}), true, std::string(272, 'q')},
      {Bytes({0x40, 0x80, 0x00, 0x00, 0x01, 0x00, 'q', 'z'}), true, std::string(272, 'q') + "z"},
      {Bytes({0x40, 0xC0, 0x00, 0x00, 0x01, 0x00, 'q', 0x20, 0x00}), false, ""},
  };
  for (const Case& c : cases) {
    bool ok;
    std::string out = Decode(c.block, &ok);
    EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.block);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(Lzrw1Test, DecoderNeverWritesPastOneSlice) {
  // Three runs of the longest length are more than a slice may hold.
  std::string block = Bytes({0x40, 0xFF, 0xFF});
  for (int i = 0; i < 16; ++i) block += Bytes({0x00, 0x0F, 0xEF, 'x'});
  bool ok;
  Decode(block, &ok);
  EXPECT_FALSE(ok);
}

TEST(Lzrw1Test, EveryTruncationOfABodyIsHandled) {
  std::string item;
  for (int i = 0; i < 3000; ++i) item += static_cast<char>("abcdefgh"[i % 8] + (i / 700));
  std::string body;
  qdb::EncodeItem(item, &body);
  for (size_t n = 0; n < body.size(); ++n) {
    std::string back;
    bool ok = qdb::DecodeItem(reinterpret_cast<const uint8_t*>(body.data()), n, &back);
    if (n == 0) {
      EXPECT_TRUE(ok);
    }
    EXPECT_FALSE(ok && back == item) << n;
  }
}
