/*
 * Chooses the module that texts and icons are loaded from, and loads them. Instance makes the
 * choice once, and both loaders go through it, so they share one language library, or the
 * library's own module when none was loaded.
 */
#include "resource_module.h"

#include <vector>

#include "server_rules.h"

namespace zlmsg {

ResourceModule::ResourceModule(HMODULE self, std::string self_path)
    : self_(self), self_path_(std::move(self_path)) {}

ResourceModule::~ResourceModule() {
  if (library_ && !keep_) FreeLibrary(library_);
}

HINSTANCE ResourceModule::Instance() {
  if (!resolved_) {
    // Set before the attempt, so a library that fails to load is not tried again on each call.
    resolved_ = true;
    // Keeps the separator; a path without one gives an empty directory, since npos + 1 is 0.
    std::string dir = self_path_.substr(0, self_path_.find_last_of("\\/:") + 1);
    char lang[16] = "";
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, lang, sizeof lang)) lang[0] = 0;
    library_path_ = ResourceLibraryPath(dir, lang, [](const std::string& p) {
      return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES;
    });
    if (!library_path_.empty()) library_ = LoadLibraryA(library_path_.c_str());
  }
  return library_ ? library_ : self_;
}

std::string ResourceModule::LoadText(UINT id) {
  HINSTANCE inst = Instance();
  char buf[1024];
  int n = LoadStringA(inst, id, buf, sizeof buf);
  if (n <= 0) return {};
  // LoadStringA cuts to 1023 characters here, so exactly that count may mean a longer text.
  if (n < int(sizeof buf) - 1) return std::string(buf, size_t(n));
  // The buffer was filled: size a new one from the string's entry in its string-table block.
  HRSRC res = FindResourceA(inst, MAKEINTRESOURCEA(id / 16 + 1), MAKEINTRESOURCEA(6));
  HGLOBAL mem = res ? LoadResource(inst, res) : nullptr;
  const WORD* p = mem ? static_cast<const WORD*>(LockResource(mem)) : nullptr;
  if (!p) return std::string(buf, size_t(n));
  // A block holds 16 strings, each a length word followed by that many UTF-16 units. Id 2100 is in
  // block 132, after four entries to skip.
  for (UINT i = 0; i < id % 16; ++i) p += 1 + *p;
  std::vector<char> big(size_t(*p) * 2 + 2);  // a double-byte code page needs two per character
  n = LoadStringA(inst, id, big.data(), int(big.size()));
  return n > 0 ? std::string(big.data(), size_t(n)) : std::string();
}

HICON ResourceModule::LoadIconResource(UINT id) {
  return static_cast<HICON>(
      LoadImageA(Instance(), MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

}  // namespace zlmsg
