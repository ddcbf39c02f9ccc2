// Sort keys: a key turned once into bytes whose plain byte order (shorter first on a tie) is the
// order the system's collation gives the keys (qdb::CompareKeys), so that the key lists compare
// with memcmp instead of walking the collation's levels for every probe of a search.
// Implemented in qdb_sortkey_posix.cpp (the portable collation's levels) and qdb_sortkey_win.cpp
// (the system's own sort keys).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qdb {

// Replaces *out with the sort key of `key`. Keys the collation calls equal get equal sort keys.
void MakeSortKey(std::string_view key, bool case_sensitive, std::string* out);
// The first n bytes of the sort key into out[0..n), zero bytes after a shorter one; mostly
// without allocating.
void MakeSortKeyHead(std::string_view key, bool case_sensitive, unsigned char* out, size_t n);

}  // namespace qdb
