// Win32 implementation of qdb_sortkey.h: the system's sort keys for the user's default locale,
// the ones its comparison (CompareStringA) orders by.
#include <windows.h>

#include <climits>

#include "store/qdb_sortkey.h"

namespace qdb {

void MakeSortKey(std::string_view key, bool case_sensitive, std::string* out) {
  out->clear();
  // Store keys are at most 255 bytes; the bound only keeps the sizes below in range.
  if (key.empty() || key.size() > INT_MAX / 8) return;
  const DWORD flags = LCMAP_SORTKEY | (case_sensitive ? 0 : NORM_IGNORECASE);
  const int len = static_cast<int>(key.size());
  // A sort key is a few bytes per character: a first try in a buffer of that size usually fits.
  out->resize(key.size() * 4 + 16);
  int n = LCMapStringA(LOCALE_USER_DEFAULT, flags, key.data(), len, &(*out)[0],
                       static_cast<int>(out->size()));
  if (n == 0) {
    n = LCMapStringA(LOCALE_USER_DEFAULT, flags, key.data(), len, nullptr, 0);
    out->resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0) n = LCMapStringA(LOCALE_USER_DEFAULT, flags, key.data(), len, &(*out)[0], n);
  }
  // The key ends in a zero byte, which adds nothing to the order.
  out->resize(n > 0 ? static_cast<size_t>(n) - 1 : 0);
}

void MakeSortKeyHead(std::string_view key, bool case_sensitive, unsigned char* out, size_t n) {
  // The sort key of a store key (at most 255 bytes) fits this buffer; a longer one is made in
  // full.
  char buffer[2048];
  int got = 0;
  if (!key.empty() && key.size() < sizeof buffer) {
    got = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | (case_sensitive ? 0 : NORM_IGNORECASE),
                       key.data(), static_cast<int>(key.size()), buffer, sizeof buffer);
  }
  std::string full;
  const char* bytes = buffer;
  size_t size = got > 0 ? static_cast<size_t>(got) - 1 : 0;
  if (got == 0 && !key.empty()) {
    MakeSortKey(key, case_sensitive, &full);
    bytes = full.data();
    size = full.size();
  }
  for (size_t i = 0; i < n; ++i) out[i] = i < size ? static_cast<unsigned char>(bytes[i]) : 0;
}

}  // namespace qdb
