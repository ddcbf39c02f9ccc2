// Key order: the same table must hold in every build, so that a store file written by one is
// valid for the other. Each table lists groups of keys in ascending order; the keys of one group
// are equal under that comparison. The orders were read from Windows' comparison (CompareStringA,
// English default locale, as Wine gives it).
#include "platform/collate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
