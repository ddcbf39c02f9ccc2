/*
 * Decides whether a store key fits a filter pattern, in two independent ways. Both matchers first
 * cut key and pattern to the key length limit and, unless case counts, fold both to one case. The
 * simple one then strips the marks off the pattern, searches for the text left and judges by its
 * first and last position. The other compiles the pattern into one character set per position plus
 * anchor flags, then tries the sets at successive starts in the key.
 */
#include "store/qdb_match.h"

#include <bitset>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "store/qdb_format.h"

namespace qdb {
namespace {

std::string Truncated(std::string_view s) {
  return std::string(s.substr(0, std::min(s.size(), kMaxKeyLength)));
}

// One grep token: a set of accepted characters (a literal is a set of one).
struct Token {
  std::bitset<256> accept;
};

// Anchors are kept as flags, not tokens, so the token count is exactly the length of a match. When
// valid is false, compiling stopped midway and the other fields are incomplete.
struct Compiled {
  bool valid = true;
  bool start_anchor = false;  // '^'
  bool word_start = false;    // '%'
  bool end_anchor = false;    // '$'
  bool word_end = false;      // '&'
  std::vector<Token> tokens;
};

bool IsLetter(unsigned char c) {
  return platform::AsciiLower(static_cast<char>(c)) >= 'a' &&
         platform::AsciiLower(static_cast<char>(c)) <= 'z';
}

Compiled Compile(const std::string& p) {
  Compiled out;
  const size_t n = p.size();
  size_t i = 0;
  auto literal = [&](unsigned char c) {
    Token t;
    t.accept.set(c);
    out.tokens.push_back(t);
  };
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '\\') {
      // An escape needs two backslashes and a character after them; a backslash outside such a
      // triple stands for itself.
      if (i + 2 < n && p[i + 1] == '\\') {
        literal(static_cast<unsigned char>(p[i + 2]));
        i += 3;
      } else {
        literal('\\');
        i += 1;
      }
    } else if (c == '.') {
      Token t;
      t.accept.set();
      t.accept.reset('\r');
      t.accept.reset('\n');
      out.tokens.push_back(t);
      ++i;
    } else if (c == '[') {
      Token t;
      ++i;
      bool negate = i < n && p[i] == '^';
      if (negate) ++i;
      int prev = -1;  // the last member, for a following range
      while (i < n && p[i] != ']') {
        unsigned char m;
        if (p[i] == '\\' && i + 2 < n && p[i + 1] == '\\') {
          m = static_cast<unsigned char>(p[i + 2]);
          i += 3;
        } else if (p[i] == '-' && prev >= 0 && i + 1 < n && p[i + 1] != ']') {
          // In a-c-e the range a to c clears prev, so the second hyphen is a plain member and e
          // another.
          unsigned char hi = static_cast<unsigned char>(p[i + 1]);
          for (int v = prev; v <= hi; ++v) t.accept.set(static_cast<size_t>(v));
          i += 2;
          prev = -1;
          continue;
        } else {
          m = static_cast<unsigned char>(p[i]);
          ++i;
        }
        t.accept.set(m);
        prev = m;
      }
      // A class without its closing bracket runs to the end of the pattern.
      if (i < n) ++i;  // the closing bracket
      // Flipping the finished set lets [^a] accept CR and LF, which '.' refuses.
      if (negate) t.accept.flip();
      out.tokens.push_back(t);
    } else if (c == ':') {
      if (i + 1 >= n) {
        out.valid = false;
        return out;
      }
      Token t;
      switch (p[i + 1]) {
        case 'a':
        case 'A':
          for (int v = 0; v < 256; ++v) t.accept.set(v, IsLetter(static_cast<unsigned char>(v)));
          break;
        case 'd':
        case 'D':
          for (int v = '0'; v <= '9'; ++v) t.accept.set(v);
          break;
        case 'n':
        case 'N':
          for (int v = 0; v < 256; ++v) t.accept.set(v, !IsLetter(static_cast<unsigned char>(v)));
          break;
        case ' ':
          // Digits and control characters are in this range too, so they match as well.
          for (int v = 0; v <= 64; ++v) t.accept.set(v, v != ' ');
          break;
        default:
          out.valid = false;
          return out;
      }
      out.tokens.push_back(t);
      i += 2;
    } else if (c == '^' || c == '%') {
      if (i != 0) {
        out.valid = false;
        return out;
      }
      (c == '^' ? out.start_anchor : out.word_start) = true;
      ++i;
    } else if (c == '$' || c == '&') {
      if (i != n - 1) {
        out.valid = false;
        return out;
      }
      (c == '$' ? out.end_anchor : out.word_end) = true;
      ++i;
    } else {
      literal(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

bool SimpleMatch(std::string_view key_in, std::string_view pattern_in, bool case_sensitive) {
  std::string k = Truncated(key_in), p = Truncated(pattern_in);
  if (!case_sensitive) {
    for (char& c : k) c = platform::AsciiUpper(c);
    for (char& c : p) c = platform::AsciiUpper(c);
  }
  // Looked up before the leading mark is erased. A '<' further in also lifts the must-begin rule,
  // but stays part of the text to find.
  const bool any_start_mark = p.find('<') != std::string::npos;
  if (!p.empty() && p[0] == '<') p.erase(0, 1);
  if (p.empty()) return true;
  size_t s = p.find('>');
  const bool end_mark = s != std::string::npos;
  if (s == p.size() - 1) p.pop_back();
  const size_t n = p.size();
  size_t f, l;  // 1-based positions of the first and last occurrence, 0 when none
  if (n == 0) {
    f = l = 1;
  } else {
    size_t at = k.find(p);
    f = at == std::string::npos ? 0 : at + 1;
    l = f;
    while (at != std::string::npos) {
      l = at + 1;
      // Advancing by one, not by n, finds overlapping occurrences: for <aa> in the key aaa, f is 1
      // and l is 2, and the end test below holds as 3 - 2 + 1 is 2.
      at = k.find(p, at + 1);
    }
  }
  if (f == 0) return false;
  if (!any_start_mark && f != 1) return false;
  if (end_mark && k.size() - n + 1 != l) return false;
  return true;
}

bool GrepMatch(std::string_view key_in, std::string_view pattern_in, bool case_sensitive) {
  std::string k = Truncated(key_in), p = Truncated(pattern_in);
  if (!case_sensitive) {
    for (char& c : k) c = platform::AsciiLower(c);
    for (char& c : p) c = platform::AsciiLower(c);
  }
  Compiled cp = Compile(p);
  // Tested before the empty checks, so an invalid pattern accepts even an empty key.
  if (!cp.valid) return true;
  if (k.empty() || cp.tokens.empty()) return false;
  const size_t len = k.size(), nt = cp.tokens.size();
  for (size_t start = 0; start < len; ++start) {
    if (cp.start_anchor && start != 0) break;
    // Digits have codes below 64, so %cat finds cat in 1cat but not in _cat. '@' is code 64: a
    // boundary here, but not in the word_end test below.
    if (cp.word_start && start != 0 && static_cast<unsigned char>(k[start - 1]) > 64) continue;
    // Later starts leave even less room, and this bound keeps k[start + t] inside the key.
    if (start + nt > len) break;
    size_t t = 0;
    while (t < nt && cp.tokens[t].accept.test(static_cast<unsigned char>(k[start + t]))) ++t;
    if (t < nt) continue;
    size_t end = start + nt;  // one past the last matched character
    if (cp.end_anchor && end != len) continue;
    if (cp.word_end && end != len && static_cast<unsigned char>(k[end]) >= 64) continue;
    return true;
  }
  return false;
}

}  // namespace qdb
