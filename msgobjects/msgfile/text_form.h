// The text form of a tree: one "dotted.name=value" line per value, CR LF ended. DWORDs are written
// as 0x and eight upper-case hex digits, strings as UTF-8; other types and empty strings are left
// out. The reader takes lines ended by CR, LF or 0x16 and stores every value that is not a DWORD
// as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage_tree.h"

namespace zlmsg {

// Whether a value (by its own name) goes into the text form; unset means every value.
using IncludeValueFn = std::function<bool(const std::string& name)>;

std::string ExportText(const TreeKey& root, const IncludeValueFn& include = {});

struct TextEntry {
  std::string name;  // dotted name as it stood on the line
  bool is_dword = false;
  uint32_t dword = 0;
  std::string text;
};

enum class TextStop {
  kEnd,                   // every line was read
  kUnterminatedLastLine,  // the last line has no line break and was not read
  kLongLine,              // a line of 1024 bytes or more ended the reading
};

struct TextParse {
  std::vector<TextEntry> entries;
  TextStop stop = TextStop::kEnd;
  size_t stop_line = 0;  // 1-based line number where reading stopped, 0 at kEnd
};

inline constexpr size_t kMaxTextLine = 1024;  // a line and its break must be shorter

TextParse ParseText(const char* data, size_t size);

// Name an entry gets under an import prefix ("prefix.name"); the name itself without one.
std::string PrefixedName(const std::string& prefix, const std::string& name);

// Applies parsed lines to a tree: the prefix's value or subtree is deleted first.
void ImportText(TreeKey& root, const TextParse& parsed, const std::string& prefix = {});

}  // namespace zlmsg
