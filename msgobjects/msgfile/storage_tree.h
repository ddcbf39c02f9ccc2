// A tree of registry-like keys and typed values: the in-memory form of a message file and of a
// volatile store's key. Names compare without regard to ASCII case, as the registry does, and
// setting a value or opening a subkey that already exists reuses it, so copying a tree into a
// registry key and back gives the same tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zlmsg {

enum ValueType : uint32_t { kRegSz = 1, kRegBinary = 3, kRegDword = 4 };

// The store's own bookkeeping value; never part of a file or of the text form.
inline constexpr const char kReferenceCount[] = "Reference Count";

struct TreeValue {
  std::string name;
  uint32_t type = kRegSz;
  std::vector<uint8_t> data;  // raw bytes as the registry holds them (REG_SZ with its zero)
};

struct TreeSubkey;

struct TreeKey {
  std::vector<TreeValue> values;    // enumeration order
  std::vector<TreeSubkey> subkeys;  // enumeration order

  const TreeValue* FindValue(std::string_view name) const;
  TreeValue* FindValue(std::string_view name);
  const TreeKey* FindSubkey(std::string_view name) const;
  TreeKey* FindSubkey(std::string_view name);
  // Replaces a value of the same name in place, else appends.
  TreeValue& SetValue(const std::string& name, uint32_t type, std::vector<uint8_t> data);
  TreeKey& OpenSubkey(const std::string& name);  // get or create
  bool RemoveValue(const std::string& name);
  bool RemoveSubkey(const std::string& name);
  bool Empty() const { return values.empty() && subkeys.empty(); }
};

struct TreeSubkey {
  std::string name;
  TreeKey key;
};

// Names as they compare: only the ASCII letters fold, every other byte stays as it is.
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
std::string AsciiLower(std::string name);
bool NamesEqual(std::string_view a, std::string_view b);  // ASCII case-insensitive

// Dotted names: "A.B.C" is value C in subkey A\B. Consecutive dots count as one; at most
// kMaxNameParts parts. Returns false for a name with no part.
inline constexpr size_t kMaxNameParts = 100;
bool SplitDottedName(const std::string& name, std::vector<std::string>& parts);

// Typed helpers over dotted names, the portable counterpart of the registry store's operations.
const TreeValue* FindDotted(const TreeKey& root, const std::string& name);
bool SetDotted(TreeKey& root, const std::string& name, uint32_t type, std::vector<uint8_t> data);
bool SetDottedString(TreeKey& root, const std::string& name, const std::string& text);
bool SetDottedDword(TreeKey& root, const std::string& name, uint32_t value);
// The value deleted if it exists, else the subkey the whole name denotes, with empty ancestors.
bool DeleteDotted(TreeKey& root, const std::string& name);

// REG_SZ data as text: the bytes up to the first zero (or all of them).
std::string ValueText(const TreeValue& v);
// REG_DWORD data: the first four bytes little-endian, missing bytes 0.
uint32_t ValueDword(const TreeValue& v);
std::vector<uint8_t> StringData(const std::string& text);  // with the terminating zero
std::vector<uint8_t> DwordData(uint32_t value);

}  // namespace zlmsg
