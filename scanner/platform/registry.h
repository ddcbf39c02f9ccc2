// The registry as the scanner's settings and clean actions use it: text values under keys of the
// four predefined roots.
//
//   platform::Registry& reg = platform::SystemRegistry();
//   std::string v;
//   if (reg.ReadString(platform::kRegCurrentUser, "\\Software\\X", "name", &v)) ...
//   reg.WriteString(platform::kRegCurrentUser, "\\Software\\X", "name", "1");  // creates the key
//
// Key paths may start with a backslash (it is ignored); key and value names compare ignoring case.
// Only text values (REG_SZ, REG_EXPAND_SZ) are read; any other kind reads as missing. Every call
// returns false on failure and never throws.
//
// SystemRegistry() is the Windows registry in the Windows build (registry_win.cpp) and a registry
// held in memory for the life of the process in the POSIX build (registry_posix.cpp).
// NewMemoryRegistry() makes an independent in-memory registry (registry_memory.cpp), for tests and
// for tools that run without one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Predefined roots, by the 32-bit handle values of the Win32 API.
constexpr uint32_t kRegClassesRoot = 0x80000000u;
constexpr uint32_t kRegCurrentUser = 0x80000001u;
constexpr uint32_t kRegLocalMachine = 0x80000002u;
constexpr uint32_t kRegCurrentConfig = 0x80000005u;

class Registry {
 public:
  virtual ~Registry() = default;
  // The text of a value; false when the key or value is missing or not text.
  virtual bool ReadString(uint32_t root, const std::string& key, const std::string& name,
                          std::string* value) = 0;
  // Writes a REG_SZ value, creating the key (and its parents) when needed.
  virtual bool WriteString(uint32_t root, const std::string& key, const std::string& name,
                           const std::string& value) = 0;
  // False when the value did not exist or could not be removed.
  virtual bool DeleteValue(uint32_t root, const std::string& key, const std::string& name) = 0;
  // Removes the key with all its subkeys and values.
  virtual bool DeleteKey(uint32_t root, const std::string& key) = 0;
  virtual bool KeyExists(uint32_t root, const std::string& key) = 0;
  // Names of the key's values, in the registry's order; empty when the key is missing.
  virtual std::vector<std::string> ValueNames(uint32_t root, const std::string& key) = 0;
};

Registry& SystemRegistry();
std::unique_ptr<Registry> NewMemoryRegistry();

}  // namespace platform
