// Key order: the same table must hold in every build, so that a store file written by one is
// valid for the other. Each table lists groups of keys in ascending order; the keys of one group
// are equal under that comparison. The orders were read from Windows' comparison (CompareStringA,
// English default locale, as Wine gives it).
#include "platform/collate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "store/qdb_sortkey.h"

namespace {

using Groups = std::vector<std::vector<std::string>>;

void CheckOrder(const Groups& groups, bool ignore_case) {
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const std::string& a : groups[g]) {
      for (size_t h = g; h < groups.size(); ++h) {
        for (const std::string& b : groups[h]) {
          int ab = platform::CollateCompare(a, b, ignore_case);
          int ba = platform::CollateCompare(b, a, ignore_case);
          if (g == h) {
            EXPECT_TRUE(ab == 0 && ba == 0) << "[" << a << "] = [" << b << "] gave " << ab;
          } else {
            EXPECT_TRUE(ab < 0 && ba > 0)
                << "[" << a << "] < [" << b << "] gave " << ab << ", " << ba;
          }
        }
      }
    }
  }
}

const Groups kIgnoringCase = {{"'"},
                              {"''"},
                              {"-"},
                              {"--"},
                              {"!"},
                              {"\""},
                              {"#"},
                              {"$"},
                              {"%"},
                              {"&"},
                              {"("},
                              {")"},
                              {"*"},
                              {","},
                              {"."},
                              {"/"},
                              {":"},
                              {";"},
                              {"?"},
                              {"@"},
                              {"["},
                              {"\\"},
                              {"]"},
                              {"^"},
                              {"_"},
                              {"`"},
                              {"{"},
                              {"|"},
                              {"}"},
                              {"~"},
                              {"+"},
                              {"<"},
                              {"="},
                              {">"},
                              {"0"},
                              {"9"},
                              {"a", "A"},
                              {"a b"},
                              {"a!b"},
                              {"a_b"},
                              {"a~b"},
                              {"a+b"},
                              {"a<b"},
                              {"a=b"},
                              {"a0"},
                              {"a1"},
                              {"a10"},
                              {"a9"},
                              {"ab", "aB", "Ab"},
                              {"ab-"},
                              {"a'b"},
                              {"a-b"},
                              {"'ab"},
                              {"-ab"},
                              {"abc"},
                              {"abd", "ABD"},
                              {"b", "B"},
                              {"coop"},
                              {"coop-"},
                              {"co'op"},
                              {"co-op"},
                              {"hello world", "Hello World"},
                              {"HELLO-WORLD"},
                              {"xy-z"},
                              {"x-y-z"},
                              {"x--yz"},
                              {"z", "Z"},
                              {"zz"}};

const Groups kWithCase = {
    {"'"},     {"''"},    {"-"},     {"--"},          {"!"},           {"\""},          {"#"},
    {"$"},     {"%"},     {"&"},     {"("},           {")"},           {"*"},           {","},
    {"."},     {"/"},     {":"},     {";"},           {"?"},           {"@"},           {"["},
    {"\\"},    {"]"},     {"^"},     {"_"},           {"`"},           {"{"},           {"|"},
    {"}"},     {"~"},     {"+"},     {"<"},           {"="},           {">"},           {"0"},
    {"9"},     {"a"},     {"A"},     {"a b"},         {"a!b"},         {"a_b"},         {"a~b"},
    {"a+b"},   {"a<b"},   {"a=b"},   {"a0"},          {"a1"},          {"a10"},         {"a9"},
    {"ab"},    {"ab-"},   {"a'b"},   {"a-b"},         {"'ab"},         {"-ab"},         {"aB"},
    {"Ab"},    {"abc"},   {"abd"},   {"ABD"},         {"b"},           {"B"},           {"coop"},
    {"coop-"}, {"co'op"}, {"co-op"}, {"hello world"}, {"Hello World"}, {"HELLO-WORLD"}, {"xy-z"},
    {"x-y-z"}, {"x--yz"}, {"z"},     {"Z"},           {"zz"}};

}  // namespace

TEST(CollateTest, PrintableAsciiOrderIgnoringCase) {
  CheckOrder(kIgnoringCase, true);
}
TEST(CollateTest, PrintableAsciiOrderWithCase) {
  CheckOrder(kWithCase, false);
}

TEST(CollateTest, EmptyTextComesFirst) {
  for (bool ic : {true, false}) {
    EXPECT_EQ(platform::CollateCompare("", "", ic), 0);
    EXPECT_LT(platform::CollateCompare("", "-", ic), 0);
    EXPECT_LT(platform::CollateCompare("", " ", ic), 0);
    EXPECT_GT(platform::CollateCompare("a", "", ic), 0);
  }
}

namespace {

int Sign(int v) {
  return (v > 0) - (v < 0);
}

int SortKeyOrder(const std::string& a, const std::string& b, bool ignore_case) {
  std::string ka = "sentinel", kb = "sentinel";
  qdb::MakeSortKey(a, !ignore_case, &ka);
  qdb::MakeSortKey(b, !ignore_case, &kb);
  return Sign(ka.compare(kb));
}

}  // namespace

// The key lists search by sort keys: their byte order must be the comparison's order, equal
// keys included, at every level (letters, case, hyphens and apostrophes and where they stand).
// Pairs that differ only in case or in those marks are made on purpose: random texts would
// almost always differ at the first level.
TEST(CollateTest, SortKeysOrderAsTheComparison) {
  for (bool ic : {true, false}) {
    const Groups& groups = ic ? kIgnoringCase : kWithCase;
    for (const auto& g : groups) {
      for (const auto& h : groups) {
        for (const std::string& a : g)
          for (const std::string& b : h)
            ASSERT_EQ(SortKeyOrder(a, b, ic), Sign(platform::CollateCompare(a, b, ic)))
                << "[" << a << "] [" << b << "] ignore case " << ic;
      }
    }
  }
  const std::string alphabet = "aAbBzZ09 !~_+-'-'\x01\xe9";
  std::mt19937 rng(29);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int round = 0; round < 20000; ++round) {
    std::string a;
    for (size_t n = pick(9); n > 0; --n) a += alphabet[pick(alphabet.size())];
    std::string b = a;
    switch (pick(4)) {
      case 0:  // another text
        b.clear();
        for (size_t n = pick(9); n > 0; --n) b += alphabet[pick(alphabet.size())];
        break;
      case 1:  // one letter's case
        for (char& c : b) {
          if (pick(3) == 0 && std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
        }
        break;
      case 2:  // a hyphen or apostrophe added, or one moved
        b.insert(pick(b.size() + 1), 1, pick(2) ? '-' : '\'');
        if (pick(2)) b.erase(pick(b.size()), 1);
        break;
      default:  // the last character changed
        if (!b.empty()) b.back() = alphabet[pick(alphabet.size())];
        break;
    }
    for (bool ic : {true, false}) {
      ASSERT_EQ(SortKeyOrder(a, b, ic), Sign(platform::CollateCompare(a, b, ic)))
          << "[" << a << "] [" << b << "] ignore case " << ic;
      // The head of a sort key is its first bytes, padded with zero bytes.
      std::string full;
      qdb::MakeSortKey(a, !ic, &full);
      const size_t n = round % 2 ? 16 : 5;
      unsigned char head[16];
      std::fill(head, head + 16, 0xAA);
      qdb::MakeSortKeyHead(a, !ic, head, n);
      full.resize(n, '\0');
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(head), n), full) << "[" << a << "]";
    }
  }
}

// A head is the sort key's first bytes, padded with zero bytes, whichever level it ends in: keys
// whose first level fills it (one- and two-byte weights, the last one cut in half), and shorter
// ones whose head goes on into the case bits and the hyphens' places; heads of every length.
TEST(CollateTest, SortKeyHeadsAreTheSortKeysFirstBytes) {
  const std::string alphabet = "aAbBzZ09 !~_+-'-'\x01\xe9\xff";
  std::mt19937 rng(31);
  for (int round = 0; round < 20000; ++round) {
    std::string key;
    for (size_t n = rng() % 40; n > 0; --n) key += alphabet[rng() % alphabet.size()];
    const size_t n = round % 80;
    for (bool case_sensitive : {false, true}) {
      std::string full;
      qdb::MakeSortKey(key, case_sensitive, &full);
      full.resize(n, '\0');
      std::vector<unsigned char> head(n + 1, 0xAA);
      qdb::MakeSortKeyHead(key, case_sensitive, head.data(), n);
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(head.data()), n), full)
          << "[" << key << "] n " << n << " case " << case_sensitive;
      ASSERT_EQ(head[n], 0xAA) << "[" << key << "] n " << n;  // nothing written past the head
    }
  }
}
