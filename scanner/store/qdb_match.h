// The two key matchers of the store's Filter.
//
// Simple pattern: "abc" matches keys that begin with abc, "<abc" keys that contain it, "<abc>"
// keys that end with it, "abc>" keys that begin and end with it; "" and "<" match every key.
//
// Grep pattern: literals; "\\c" a literal c; "." any character but CR and LF; "[...]" and
// "[^...]" classes with members and ranges x-y; ":a" letter, ":d" digit, ":n" non-letter,
// ": " a character of code <= 64 other than the blank; "^" or "%" first (start of key, or start
// of key or after a code <= 64), "$" or "&" last (end of key, or end of key or before a code
// < 64). Each token matches one character. An invalid pattern matches every key; an empty key or
// a pattern without tokens matches nothing.
//
// Unless case_sensitive, ASCII letters of key and pattern are compared without case.
#pragma once

#include <string_view>

namespace qdb {

bool SimpleMatch(std::string_view key, std::string_view pattern, bool case_sensitive);
bool GrepMatch(std::string_view key, std::string_view pattern, bool case_sensitive);

}  // namespace qdb
