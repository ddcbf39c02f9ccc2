#include "scan/dir_tokens.h"

#include <cstring>

#include "scan/definitions.h"

namespace tarnex {

namespace {

// Removes the token's first occurrence and puts dir in front of what is left. The directory
// always goes to the front, wherever the token stood.
bool ExpandOne(const std::string& text, const char* token, const std::string& dir,
               std::string* out) {
  const size_t at = text.find(token);
  if (at == std::string::npos) return false;
  std::string rest = text;
  rest.erase(at, std::strlen(token));
  *out = dir + rest;
  return true;
}

struct RootPrefix {
  const char* prefix;
  const char* name;
  uint32_t key;
};

constexpr RootPrefix kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", kHkeyLocalMachine},
    {"HKCU", "HKEY_CURRENT_USER", kHkeyCurrentUser},
    {"HKCR", "HKEY_CLASSES_ROOT", kHkeyClassesRoot},
    {"HKCC", "HKEY_CURRENT_CONFIG", kHkeyCurrentConfig},
};

}  // namespace

std::string ExpandDirTokens(const std::string& text, const std::string& sysdir,
                            const std::string& windir) {
  std::string out;
  if (ExpandOne(text, kSysdirToken, sysdir, &out)) return out;
  if (ExpandOne(text, kWindirToken, windir, &out)) return out;
  return text;
}

std::string SplitRootKey(const std::string& text, std::string* rootname, uint32_t* rootkey) {
  for (const RootPrefix& root : kRoots) {
    if (text.compare(0, 4, root.prefix) == 0 && text.size() >= 4) {
      *rootname = root.name;
      *rootkey = root.key;
      return text.substr(4);
    }
  }
  return std::string();
}

}  // namespace tarnex
