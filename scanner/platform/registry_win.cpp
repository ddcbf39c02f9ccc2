// The Windows registry through the ANSI API; every key handle is closed by its owner.
#include <windows.h>

#include <utility>

#include "platform/registry.h"
#include "platform/win_handles.h"

namespace platform {
namespace {

using Win32Key = RegKey;

// The predefined handle for a 32-bit root value (sign-extended on 64-bit Windows, as the SDK's
// own definitions are).
HKEY RootHandle(uint32_t root) {
  // The step through LONG makes the value negative, so widening copies the sign: 0x80000001
  // becomes 0xFFFFFFFF80000001 on 64-bit Windows. Without it the upper half would be zero.
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root)));
}

// The API wants relative paths: no leading backslash.
std::string Relative(const std::string& key) {
  size_t at = 0;
  while (at < key.size() && key[at] == '\\') ++at;
  return key.substr(at);
}

// Any failure, a missing key or a refused right alike, gives an empty key, which the callers test.
Win32Key OpenKey(uint32_t root, const std::string& key, REGSAM access) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(RootHandle(root), Relative(key).c_str(), 0, access, &handle) != ERROR_SUCCESS)
    return Win32Key();
  return Win32Key(handle);
}

// Subkeys first: RegDeleteKey on Windows NT refuses a key that still has children.
bool DeleteTree(HKEY parent, const std::string& name) {
  {
    // This handle lives in an inner block so that it is closed before the key itself is deleted
    // below.
    HKEY handle = nullptr;
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &handle) != ERROR_SUCCESS)
      return false;
    Win32Key key(handle);
    for (;;) {
      char child[256];
      DWORD size = sizeof child;
      // The index stays 0 because each deletion moves the next child to the front. The buffer
      // holds the longest key name, 255 characters, and its zero.
      if (RegEnumKeyExA(key.get(), 0, child, &size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      // Going on after a failure would fetch the same child for ever. Children deleted before it
      // stay deleted.
      if (!DeleteTree(key.get(), child)) return false;
    }
  }
  return RegDeleteKeyA(parent, name.c_str()) == ERROR_SUCCESS;
}

class Win32Registry : public Registry {
 public:
  bool ReadString(uint32_t root, const std::string& key, const std::string& name,
                  std::string* value) override {
    Win32Key k = OpenKey(root, key, KEY_READ);
    if (!k) return false;
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only learns the type and size.
    if (RegQueryValueExA(k.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // The spare byte keeps the buffer from being empty when the value has no data.
    std::string data(size + 1, '\0');
    DWORD got = size;
    // A value that grew since the first query no longer fits, and the read fails rather than
    // giving part of it.
    if (RegQueryValueExA(k.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                         &got) != ERROR_SUCCESS)
      return false;
    // The stored text may or may not carry its terminating zero.
    data.resize(got);
    // Cuts at the first zero: the four bytes of "abc" and its terminator give "abc".
    const size_t zero = data.find('\0');
    if (zero != std::string::npos) data.resize(zero);
    *value = data;
    return true;
  }

  bool WriteString(uint32_t root, const std::string& key, const std::string& name,
                   const std::string& value) override {
    HKEY handle = nullptr;
    // Opens the key if it exists, otherwise creates it with its missing parents.
    if (RegCreateKeyExA(RootHandle(root), Relative(key).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
      return false;
    Win32Key k(handle);
    // The size counts the terminating zero, so "1" is stored as two bytes.
    return RegSetValueExA(k.get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  }

  bool DeleteValue(uint32_t root, const std::string& key, const std::string& name) override {
    Win32Key k = OpenKey(root, key, KEY_WRITE);
    return k && RegDeleteValueA(k.get(), name.c_str()) == ERROR_SUCCESS;
  }

  bool DeleteKey(uint32_t root, const std::string& key) override {
    const std::string path = Relative(key);
    // An empty path would open the root itself, and DeleteTree would start emptying it.
    if (path.empty()) return false;
    return DeleteTree(RootHandle(root), path);
  }

  bool KeyExists(uint32_t root, const std::string& key) override {
    // A key that exists but may not be read also gives false.
    return static_cast<bool>(OpenKey(root, key, KEY_READ));
  }

  std::vector<std::string> ValueNames(uint32_t root, const std::string& key) override {
    std::vector<std::string> names;
    Win32Key k = OpenKey(root, key, KEY_READ);
    if (!k) return names;
    for (DWORD i = 0;; ++i) {
      char name[16384];
      // Set anew in each round, because the call replaces the room given with the length of the
      // name.
      DWORD size = sizeof name;
      if (RegEnumValueA(k.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      names.emplace_back(name, size);
    }
    return names;
  }
};

}  // namespace

Registry& SystemRegistry() {
  static Win32Registry registry;
  return registry;
}

}  // namespace platform
