/*
 * Wraps the ANSI registry calls behind one owned key handle and adds the deletion of whole trees.
 * Open stores the handle that the query and set methods then use, so they need a successful Open
 * first. The typed setters end in SetRaw, and QueryString reads through QueryRaw. Exists and
 * DeleteTree are static: they take a root and a path, and open and close their own handles.
 */
#include "reg_key.h"

namespace zlmsg {

namespace {

// Without this, a path ending in a backslash would make rfind in DeleteTree cut off an empty part
// instead of the last key name. A path of backslashes alone becomes empty.
std::string Trimmed(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The NT family deletes only keys without subkeys. Windows 9x deletes a subtree by itself, but
// emulations of it do not always manage (Wine's gives up after a longer sibling name), and deleting
// the subkeys first is the same on Windows 9x: so every platform takes this path.
void DeleteSubkeys(HKEY key) {
  DWORD count = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  // Runs from the last index down because deleting a subkey moves the ones behind it forward. With
  // three subkeys it visits 2, 1 and 0; counting up would skip some.
  for (DWORD i = count; i-- > 0;) {
    char name[256];
    // The call overwrites len with the length of the name found, so it has to be set to the full
    // buffer size again on each turn.
    DWORD len = sizeof name;
    if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      continue;
    HKEY sub;
    if (RegOpenKeyExA(key, name, 0, KEY_READ | KEY_WRITE, &sub) == ERROR_SUCCESS) {
      DeleteSubkeys(sub);
      // Closed before the deletion below, because a deleted key only disappears once its last open
      // handle is closed.
      RegCloseKey(sub);
    }
    RegDeleteKeyA(key, name);
  }
}

// A key that cannot be opened or queried counts as not empty, so pruning stops there.
bool IsEmptyKey(HKEY root, const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0, values = 0;
  LONG r = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

}  // namespace

bool RegKey::Open(HKEY root, const std::string& path, REGSAM access) {
  // Releases the key of an earlier Open, whose handle would otherwise be lost; after a failed Open
  // the object therefore holds no key.
  Close();
  // One call opens the whole path and creates every missing level on the way; empty parts
  // (doubled or trailing backslashes) are left out first.
  std::string clean;
  for (size_t i = 0; i < path.size();) {
    size_t end = path.find('\\', i);
    if (end == std::string::npos) end = path.size();
    if (end > i) {
      if (!clean.empty()) clean += '\\';
      clean.append(path, i, end - i);
    }
    i = end + 1;
  }
  HKEY key;
  DWORD disposition;
  LONG r = RegCreateKeyExA(root, clean.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                           &key, &disposition);
  if (r != ERROR_SUCCESS) {
    // Registry functions return their error code instead of setting it, so it is stored here for
    // callers that use GetLastError.
    SetLastError(DWORD(r));
    return false;
  }
  key_ = key;
  return true;
}

void RegKey::Close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

bool RegKey::QueryRaw(const char* name, DWORD& type, std::vector<BYTE>& data) const {
  DWORD size = 0;
  if (RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  // The extra byte also keeps the buffer pointer non-null for an empty value. The size passed next
  // is still the first call's, so a value that has grown in between makes the query fail.
  data.assign(size + 1, 0);  // one more for a terminator the data may lack
  if (RegQueryValueExA(key_, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
    return false;
  data.resize(size);
  return true;
}

bool RegKey::QueryString(const char* name, std::string& out) const {
  DWORD type;
  std::vector<BYTE> data;
  if (!QueryRaw(name, type, data)) return false;
  // Ends at the first zero byte or at the end of the data: the bytes a, b, 0, c give "ab".
  size_t n = 0;
  while (n < data.size() && data[n]) ++n;
  out.assign(reinterpret_cast<const char*>(data.data()), n);
  return true;
}

bool RegKey::QueryDword(const char* name, DWORD& out) const {
  // The size limits the read to four bytes, so a longer value fails. The caller's variable is
  // written only on success.
  DWORD type, size = sizeof out;
  DWORD value = 0;
  if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
      ERROR_SUCCESS)
    return false;
  out = value;
  return true;
}

bool RegKey::HasValue(const char* name) const {
  return RegQueryValueExA(key_, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegKey::SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
  LONG r = RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(data), size);
  if (r != ERROR_SUCCESS) SetLastError(DWORD(r));
  return r == ERROR_SUCCESS;
}

bool RegKey::SetString(const char* name, const std::string& text) {
  return SetRaw(name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
}

bool RegKey::SetDword(const char* name, DWORD value) {
  return SetRaw(name, REG_DWORD, &value, sizeof value);
}

bool RegKey::SetBinary(const char* name, const void* data, DWORD size) {
  return SetRaw(name, REG_BINARY, data, size);
}

bool RegKey::Exists(HKEY root, const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(root, Trimmed(path).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool RegKey::DeleteTree(HKEY root, const std::string& full_path, bool prune) {
  std::string path = Trimmed(full_path);
  // An empty path would open the root itself, and DeleteSubkeys would then clear everything below
  // it.
  if (path.empty()) return false;
  HKEY key;
  bool ok = true;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
    DeleteSubkeys(key);
    RegCloseKey(key);
    ok = RegDeleteKeyA(root, path.c_str()) == ERROR_SUCCESS;
  }
  if (prune) {
    // For A\B\C this tries A\B and then A, and stops at the first ancestor that still holds
    // something or cannot be deleted. The outcome does not change the returned result.
    for (size_t cut = path.rfind('\\'); cut != std::string::npos && cut > 0;
         cut = path.rfind('\\')) {
      path.resize(cut);
      if (!IsEmptyKey(root, path) || RegDeleteKeyA(root, path.c_str()) != ERROR_SUCCESS) break;
    }
  }
  return ok;
}

}  // namespace zlmsg
