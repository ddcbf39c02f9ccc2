// Simple and grep key matchers.
#include "store/qdb_match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* pattern;
  const char* key;
  bool match;
};

}  // namespace

TEST(SimpleMatchTest, Table) {
  // Without marks the pattern must begin the key. A leading '<' lets it start further in, and a
  // trailing '>' ties it to the key's end: "ab>" holds for "abxab" though the first "ab" is not at
  // the end, and "aa>" for "aaa" needs overlapping occurrences to count. A '>' inside the pattern
  // is compared as itself, yet "a>b" still refuses "a>bc".
  const Case cases[] = {
      {"abc", "abcdef", true},  {"abc", "xabc", false},   {"<abc", "xabcx", true},
      {"<abc>", "xxabc", true}, {"<abc>", "abcx", false}, {"ab>", "abxab", true},
      {"ab>", "ab", true},      {"ab>", "abx", false},    {"", "anything", true},
      {"<", "anything", true},  {">", "", true},          {">", "a", false},
      {"<>", "", true},         {"<>", "a", false},       {"ABC", "abcd", true},
      {"a>b", "a>b", true},     {"a>b", "a>bc", false},   {"<a>b", "xa>b", true},
      {"aa>", "aaa", true},
  };
  for (const Case& c : cases) {
    // The struct lists the pattern first while the matcher takes the key first; both are strings,
    // so swapping them would still compile.
    EXPECT_EQ(qdb::SimpleMatch(c.key, c.pattern, false), c.match)
        << "pattern '" << c.pattern << "' key '" << c.key << "'";
  }
  EXPECT_FALSE(qdb::SimpleMatch("abcd", "ABC", true));
  EXPECT_TRUE(qdb::SimpleMatch("ABCd", "ABC", true));
}

TEST(GrepMatchTest, Table) {
  // '%' and '&' tie the match to a word's start and end: "cd&" is found in "ab cd.ef" but not in
  // "ab cdef". A misplaced '^' or '$', an unknown class such as ":x" and a trailing ':' are
  // expected to match "zzz", whereas an empty pattern or a lone '^' fails on "abc".
  const Case cases[] = {
      {"^ab", "abab", true},     {"ab$", "abab", true},     {"^ab$", "abab", false},
      {"%cd", "ab cd", true},    {"%cd", "abcd", false},    {"[a-z]:d", "x1", true},
      {"[a-z]:d", "11", false},  {"a.c", "abc", true},      {"a.c", "a\nc", false},
      {"[^0-9]", "123", false},  {"[^0-9]", "12a", true},   {":a:a", "1ab", true},
      {":n", "abc", false},      {": ", "a.b", true},       {": ", "a b", false},
      {"cd&", "ab cd.ef", true}, {"cd&", "ab cdef", false}, {"\\\\$", "a$", true},
      {"a\\b", "xa\\b", true},   {"[abc]", "zzc", true},    {"[ab-dx]", "c", true},
      {"ab", "", false},         {"^", "abc", false},       {"", "abc", false},
      {"a^b", "zzz", true},      {"a$b", "zzz", true},      {":x", "zzz", true},
      {"abc:", "zzz", true},     {"[abc", "b", true},       {"ABC", "xabcx", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qdb::GrepMatch(c.key, c.pattern, false), c.match)
        << "pattern '" << c.pattern << "' key '" << c.key << "'";
  }
  EXPECT_FALSE(qdb::GrepMatch("xabcx", "ABC", true));
  EXPECT_TRUE(qdb::GrepMatch("A1", ":A:D", true));  // letter classes lower-case the key char
}

TEST(GrepMatchTest, LongInputsAreCutAtTheKeyLength) {
  std::string key(300, 'a');
  EXPECT_TRUE(qdb::GrepMatch(key, std::string(255, 'a') + "$", false));
  // Cutting only the key would leave 300 characters to be found in 255, which could not match.
  EXPECT_TRUE(qdb::GrepMatch(key, std::string(300, 'a'), false));  // pattern cut to 255 too
}
