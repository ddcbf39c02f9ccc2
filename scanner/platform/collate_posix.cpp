// POSIX implementation of collate.h. Reproduces the Windows word sort of the default (English)
// locale for printable ASCII, level by level:
//   1. primary weights of every character except hyphen and apostrophe, letters without case,
//      in the order: blank, punctuation, symbols, digits, letters (kOrder below);
//   2. with case: the case of those characters in turn, lower before upper;
//   3. the hyphens and apostrophes: an earlier position weighs more, then apostrophe < hyphen;
//      a text with more of them weighs more when the rest is equal.
// Other bytes (control characters, bytes above 126) weigh after 'z' by their value; texts that
// hold them need not order as on Windows.
#include <cstdint>

#include "platform/collate.h"
#include "platform/collate_weights_posix.h"

namespace platform {
namespace {

// Walks the characters of one level of a text: the next index at or after i whose special-ness
// equals want, or the text's length.
size_t NextOf(std::string_view s, size_t i, bool want_special) {
  while (i < s.size() && CollateIsSpecial(static_cast<unsigned char>(s[i])) != want_special) ++i;
  return i;
}

int Sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

int CollateCompare(std::string_view a, std::string_view b, bool ignore_case) {
  const CollateWeights& t = CollateWeightTable();
  // Level 1: primary weights.
  size_t i = NextOf(a, 0, false), j = NextOf(b, 0, false);
  while (i < a.size() && j < b.size()) {
    int d =
        t.primary[static_cast<unsigned char>(a[i])] - t.primary[static_cast<unsigned char>(b[j])];
    if (d) return Sign(d);
    i = NextOf(a, i + 1, false);
    j = NextOf(b, j + 1, false);
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Level 2: case.
  if (!ignore_case) {
    i = NextOf(a, 0, false);
    j = NextOf(b, 0, false);
    while (i < a.size() && j < b.size()) {
      bool ua = a[i] >= 'A' && a[i] <= 'Z', ub = b[j] >= 'A' && b[j] <= 'Z';
      if (ua != ub) return ua ? 1 : -1;
      i = NextOf(a, i + 1, false);
      j = NextOf(b, j + 1, false);
    }
  }
  // Level 3: hyphens and apostrophes with their positions.
  i = NextOf(a, 0, true);
  j = NextOf(b, 0, true);
  while (i < a.size() && j < b.size()) {
    if (i != j) return i < j ? 1 : -1;
    if (a[i] != b[j]) return a[i] == '-' ? 1 : -1;
    i = NextOf(a, i + 1, true);
    j = NextOf(b, j + 1, true);
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace platform
