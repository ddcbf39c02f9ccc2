// VolatileStorage: a property store in a private key under HKEY_CURRENT_USER, addressed by dotted
// names, that can be filled from a message file and written to one. The last store sharing a key
// removes it; the first store in the system clears what earlier ones left. A named semaphore
// counts the live stores across processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reg_key.h"
#include "storage_tree.h"

namespace zlmsg {

inline constexpr char kVolatileBaseKey[] = "Software\\Aldrith\\Shared Technology\\Volatile Storage\\";
inline constexpr char kVolatileSemaphore[] = "Aldrith Volatile Storage Semaphore";

// Reads a whole file, shared for reading: ERROR_OPEN_FAILED when it cannot be opened,
// ERROR_FILE_TOO_LARGE beyond the largest message file, ERROR_READ_FAULT when it reads short.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

class VolatileStorage {
 public:
  explicit VolatileStorage(const char* name);  // null or empty: a fresh "Tick %ld" key
  virtual ~VolatileStorage();
  VolatileStorage(const VolatileStorage&) = delete;
  VolatileStorage& operator=(const VolatileStorage&) = delete;

  virtual bool Load(const std::string& path);
  virtual bool Save(const std::string& path, bool remember);
  virtual bool ExportText(const std::string& path);
  virtual bool ImportText(const std::string& path, const char* prefix);
  virtual bool SetBinary(const std::string& name, const void* data, DWORD size);
  virtual bool SetString(const std::string& name, const std::string& text);
  virtual bool SetDword(const std::string& name, DWORD value);
  virtual bool SetBool(const std::string& name, bool flag);
  virtual bool GetBinary(const std::string& name, void* buffer, DWORD size);
  virtual bool GetString(const std::string& name, std::string& text);
  virtual bool GetDword(const std::string& name, DWORD& value);
  virtual bool GetBool(const std::string& name);
  virtual bool IncludeValue(const std::string& value_name);

  bool Exists(const std::string& name);
  bool Delete(const std::string& name);

  const std::string& KeyPath() const { return key_path_; }  // relative to HKCU, ends in "\"
  const std::string& FilePath() const { return file_path_; }

 private:
  // The key path and value name a dotted name denotes; ERROR_INVALID_PARAMETER when empty.
  bool Resolve(const std::string& name, std::string& key, std::string& value);
  bool OpenAt(const std::string& path, REGSAM access, RegKey& key);
  bool CopyIn(const TreeKey& tree, const std::string& key);
  bool CopyOut(const std::string& key, TreeKey& tree);
  bool WriteNewFile(const std::string& path, const void* data, size_t size);

  HKEY hive_ = HKEY_CURRENT_USER;
  HANDLE semaphore_ = nullptr;
  RegKey key_;  // the store's own key
  std::string key_path_;
  std::string file_path_;
};

}  // namespace zlmsg
