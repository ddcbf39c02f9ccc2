/*
 * Keeps a property store as registry values under one key and moves that key to and from message
 * files by way of an in-memory TreeKey. Load passes file bytes through ReadBinary to CopyIn; Save
 * and ExportText run CopyOut and then a writer. The single-value accessors share Resolve, which
 * turns a dotted name into a key path and value name, and OpenAt, which opens that key. Stores of
 * one name share a key, whose kReferenceCount value decides when it is deleted; a named semaphore
 * does the same for the base key.
 */
#include "volatile_storage.h"

#include <cstdio>
#include <vector>

#include "binary_form.h"
#include "owned_handles.h"
#include "reg_key.h"
#include "storage_format.h"
#include "text_form.h"

namespace zlmsg {

namespace {

std::string BaseKeyPath() {
  std::string base = kVolatileBaseKey;
  base.pop_back();
  return base;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  OwnedFile f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) {
    SetLastError(ERROR_OPEN_FAILED);
    return false;
  }
  DWORD high = 0;
  DWORD size = GetFileSize(f.get(), &high);
  // A nonzero high half means 4 GB or more, so past this test size is the whole length.
  if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxFileSize) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  out.resize(size);
  DWORD got = 0;
  // An empty file skips the read and succeeds with an empty vector; a short read counts as a
  // failure.
  if (size != 0 && !(ReadFile(f.get(), out.data(), size, &got, nullptr) && got == size)) {
    SetLastError(ERROR_READ_FAULT);
    return false;
  }
  return true;
}

VolatileStorage::VolatileStorage(const char* name) {
  // An ERROR_ALREADY_EXISTS left by an earlier call must not be taken for the answer of
  // CreateSemaphoreA.
  SetLastError(0);
  // The count starts at 0 and each later store adds one, so it stands at live stores minus one:
  // three stores give 2.
  semaphore_ = CreateSemaphoreA(nullptr, 0, 1024, kVolatileSemaphore);
  if (semaphore_ && GetLastError() == ERROR_ALREADY_EXISTS) {
    ReleaseSemaphore(semaphore_, 1, nullptr);
  } else {
    // No other live store in the system: clear what earlier processes left behind.
    RegKey::DeleteTree(hive_, BaseKeyPath(), true);
  }
  char sub[64];
  if (name && *name) {
    key_path_ = std::string(kVolatileBaseKey) + name + "\\";
  } else {
    // The longest result, "Tick -2147483648\", has 17 characters, so it fits the buffer.
    std::snprintf(sub, sizeof sub, "Tick %ld\\", long(GetTickCount()));
    key_path_ = std::string(kVolatileBaseKey) + sub;
  }
  if (key_.Open(hive_, key_path_, KEY_READ | KEY_WRITE)) {
    DWORD count = 0;
    // A new key has no count yet and is taken as 0, so its first store writes 1 and a second
    // writes 2. Load relies on these numbers.
    if (!key_.QueryDword(kReferenceCount, count)) count = 0;
    key_.SetDword(kReferenceCount, count + 1);
  }
}

VolatileStorage::~VolatileStorage() {
  // Windows keeps a deleted key until its last handle is closed, so the store's own handle goes
  // before any deletion.
  key_.Close();
  if (RegKey::Exists(hive_, key_path_)) {
    DWORD count = 0;
    RegKey key;
    // A count of 2 drops to 1 and the key stays. A count of 1, a missing count or a key that does
    // not open leads to the deletion below.
    if (key.Open(hive_, key_path_, KEY_QUERY_VALUE | KEY_SET_VALUE) &&
        key.QueryDword(kReferenceCount, count) && count > 1) {
      key.SetDword(kReferenceCount, count - 1);
    } else {
      key.Close();
      RegKey::DeleteTree(hive_, key_path_, true);
    }
  }
  if (semaphore_) {
    // The zero timeout makes this a test that never blocks: it takes one from the count, or times
    // out when the count is already 0. With three stores the waits go 2 to 1, 1 to 0, then time
    // out.
    if (WaitForSingleObject(semaphore_, 0) == WAIT_TIMEOUT)
      RegKey::DeleteTree(hive_, BaseKeyPath(), true);  // the last live store in the system
    CloseHandle(semaphore_);
  }
}

// With key_path_ ending in "Msg\", a path ending in "Msg\A\" opens "A\" relative to key_, and the
// store's own path opens the empty remainder.
bool VolatileStorage::OpenAt(const std::string& path, REGSAM access, RegKey& key) {
  // Paths inside the store open from its own key, which stays open while the store lives.
  if (key_.get() && path.compare(0, key_path_.size(), key_path_) == 0)
    return key.Open(key_.get(), path.substr(key_path_.size()), access);
  return key.Open(hive_, path, access);
}

// A name that splits into A, B and C gives key_path_ + "A\B\" as the key and "C" as the value; a
// single part gives a value in the store's own key.
bool VolatileStorage::Resolve(const std::string& name, std::string& key, std::string& value) {
  std::vector<std::string> parts;
  if (!SplitDottedName(name, parts)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  key = key_path_;
  for (size_t i = 0; i + 1 < parts.size(); ++i) key += parts[i] + "\\";
  value = parts.back();
  return true;
}

// Adds the tree to what the key already holds, without clearing it first. path must end in a
// backslash, because subkey names are appended directly. The first failure stops the copy, and the
// values set until then remain.
bool VolatileStorage::CopyIn(const TreeKey& tree, const std::string& path) {
  RegKey key;
  if (!OpenAt(path, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, key)) {
    SetLastError(ERROR_INVALID_ACCESS);
    return false;
  }
  for (const auto& v : tree.values) {
    if (!key.SetRaw(v.name.c_str(), v.type, v.data.data(), DWORD(v.data.size()))) {
      SetLastError(ERROR_INVALID_ACCESS);
      return false;
    }
  }
  // Closed before descending, so the recursion holds one such handle at a time however deep the
  // tree is.
  key.Close();
  for (const auto& s : tree.subkeys)
    if (!CopyIn(s.key, path + s.name + "\\")) return false;
  return true;
}

bool VolatileStorage::CopyOut(const std::string& path, TreeKey& tree) {
  RegKey key;
  if (!OpenAt(path, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, key)) {
    SetLastError(ERROR_INVALID_ACCESS);
    return false;
  }
  DWORD subkeys = 0, values = 0, max_name = 0, max_data = 0, max_subkey = 0;
  if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr,
                       &values, &max_name, &max_data, nullptr, nullptr) != ERROR_SUCCESS) {
    SetLastError(ERROR_INVALID_ACCESS);
    return false;
  }
  // max_name leaves out the terminating null, for which RegEnumValueA needs room.
  std::vector<char> name(max_name + 2);
  for (DWORD i = 0; i < values; ++i) {
    // name_len goes in as the buffer size and comes back as the name length, so it is set afresh
    // for each value.
    DWORD name_len = DWORD(name.size()), type = 0, size = 0;
    if (RegEnumValueA(key.get(), i, name.data(), &name_len, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      SetLastError(ERROR_INVALID_ACCESS);
      return false;
    }
    std::string value_name(name.data(), name_len);
    // The count describes live stores, not the message, so it stays out of saved and exported
    // files.
    if (NamesEqual(value_name, kReferenceCount)) continue;
    std::vector<uint8_t> data;
    DWORD got_type = 0;
    if (!key.QueryRaw(value_name.c_str(), got_type, data)) {
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    tree.values.push_back(TreeValue{value_name, got_type, std::move(data)});
  }
  // Names are gathered first because the handle they are enumerated from is closed before the
  // recursion.
  std::vector<std::string> names;
  for (DWORD i = 0; i < subkeys; ++i) {
    char sub[256];
    DWORD len = sizeof sub;
    if (RegEnumKeyExA(key.get(), i, sub, &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      names.emplace_back(sub, len);
  }
  key.Close();
  for (const auto& n : names) {
    // The reference to back() stays valid during the call, since deeper levels append only to
    // their own subkey lists.
    tree.subkeys.push_back(TreeSubkey{n, {}});
    if (!CopyOut(path + n + "\\", tree.subkeys.back().key)) return false;
  }
  return true;
}

bool VolatileStorage::WriteNewFile(const std::string& path, const void* data, size_t size) {
  // CREATE_NEW below fails on an existing file, so the old one has to go first. If it cannot be
  // deleted, the error code is the one DeleteFileA set.
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileA(path.c_str()))
    return false;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_OPEN_FAILED);
    return false;
  }
  DWORD written = 0;
  // written is compared with the full size, so a size too large for a DWORD fails here too.
  bool ok = size == 0 || (WriteFile(f, data, DWORD(size), &written, nullptr) && written == size);
  // A failed close also counts as a failed write.
  if (!CloseHandle(f)) ok = false;
  if (!ok) SetLastError(ERROR_WRITE_FAULT);
  return ok;
}

bool VolatileStorage::Load(const std::string& path) {
  if (path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Set before the file is checked, so after a failed Load a Save with an empty path still writes
  // here.
  file_path_ = path;
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  DWORD count = 0;
  // GetDword sets count to 0 when the key cannot be opened, and the load then goes on to read the
  // file.
  GetDword(kReferenceCount, count);
  if (count >= 2) return true;  // another live store of this name has filled the key already
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  TreeKey tree;
  ReadStatus status = ReadBinary(bytes.data(), bytes.size(), tree);
  if (status == ReadStatus::kBadMagic) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  // The records read before a fault stay in the store, as values set before a failure do.
  if (!CopyIn(tree, key_path_)) return false;
  // A truncated file passes as a success. kTooDeep and kTooLarge report an error even though their
  // complete records are already in the store.
  if (!Readable(status)) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  return true;
}

bool VolatileStorage::Save(const std::string& path, bool remember) {
  // An empty path stands for the file last loaded or remembered.
  std::string target = path.empty() ? file_path_ : path;
  if (target.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  TreeKey tree;
  if (!CopyOut(key_path_, tree)) return false;
  std::vector<uint8_t> bytes = WriteBinary(tree);
  if (!WriteNewFile(target, bytes.data(), bytes.size())) return false;
  // Reached only after a successful write, so a failed save leaves the remembered path alone.
  if (remember) file_path_ = target;
  return true;
}

bool VolatileStorage::ExportText(const std::string& path) {
  if (path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  TreeKey tree;
  if (!CopyOut(key_path_, tree)) return false;
  // The zlmsg:: prefix is needed because the member of the same name would hide the free function.
  // The lambda goes through the virtual IncludeValue, so a derived class can filter the export.
  std::string text =
      zlmsg::ExportText(tree, [this](const std::string& name) { return IncludeValue(name); });
  return WriteNewFile(path, text.data(), text.size());
}

bool VolatileStorage::ImportText(const std::string& path, const char* prefix) {
  std::vector<uint8_t> bytes;
  if (path.empty() || !ReadWholeFile(path, bytes)) return false;
  std::string pre = prefix ? prefix : "";
  // With a prefix the import replaces what stood under that name; without one it merges into the
  // store. The file has been read by now, so an unreadable file deletes nothing.
  if (!pre.empty()) Delete(pre);
  TextParse parsed = ParseText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const auto& e : parsed.entries) {
    std::string name = PrefixedName(pre, e.name);
    if (e.is_dword)
      SetDword(name, e.dword);
    else
      SetString(name, e.text);
  }
  return true;
}

// Resolve, OpenAt and the write run in turn, and the first failure ends the chain with false.
// SetString and SetDword work the same way.
bool VolatileStorage::SetBinary(const std::string& name, const void* data, DWORD size) {
  std::string path, value;
  RegKey key;
  return Resolve(name, path, value) && OpenAt(path, KEY_SET_VALUE, key) &&
         key.SetBinary(value.c_str(), data, size);
}

bool VolatileStorage::SetString(const std::string& name, const std::string& text) {
  std::string path, value;
  RegKey key;
  return Resolve(name, path, value) && OpenAt(path, KEY_SET_VALUE, key) &&
         key.SetString(value.c_str(), text);
}

bool VolatileStorage::SetDword(const std::string& name, DWORD v) {
  std::string path, value;
  RegKey key;
  return Resolve(name, path, value) && OpenAt(path, KEY_SET_VALUE, key) &&
         key.SetDword(value.c_str(), v);
}

// Flags are stored as the texts "Y" and "N", which GetBool reads back.
bool VolatileStorage::SetBool(const std::string& name, bool flag) {
  return SetString(name, flag ? "Y" : "N");
}

bool VolatileStorage::GetBinary(const std::string& name, void* buffer, DWORD size) {
  std::string path, value;
  RegKey key;
  if (!buffer || IsBadWritePtr(buffer, size) || !Resolve(name, path, value) ||
      !OpenAt(path, KEY_QUERY_VALUE, key))
    return false;
  // got carries the buffer size in. A larger value makes the query fail; a shorter one succeeds,
  // and its length is not passed to the caller.
  DWORD type, got = size;
  return RegQueryValueExA(key.get(), value.c_str(), nullptr, &type, static_cast<BYTE*>(buffer),
                          &got) == ERROR_SUCCESS;
}

// True means that the key opened. The result of QueryString is not passed on, so a caller who must
// know whether the value is there asks Exists.
bool VolatileStorage::GetString(const std::string& name, std::string& text) {
  std::string path, value;
  RegKey key;
  text.clear();
  if (!Resolve(name, path, value) || !OpenAt(path, KEY_QUERY_VALUE, key)) return false;
  key.QueryString(value.c_str(), text);
  return true;
}

// Returns true once the key opens, as GetString does, so true alone does not prove that the value
// exists.
bool VolatileStorage::GetDword(const std::string& name, DWORD& out) {
  std::string path, value;
  RegKey key;
  out = 0;
  if (!Resolve(name, path, value) || !OpenAt(path, KEY_QUERY_VALUE, key)) return false;
  key.QueryDword(value.c_str(), out);
  return true;
}

bool VolatileStorage::GetBool(const std::string& name) {
  std::string text;
  return GetString(name, text) && NamesEqual(text, "Y");
}

// The base class lets every value through. Only ExportText asks; Save writes without consulting
// it.
bool VolatileStorage::IncludeValue(const std::string&) { return true; }

bool VolatileStorage::Exists(const std::string& name) {
  std::string path, value;
  RegKey key;
  return Resolve(name, path, value) && OpenAt(path, KEY_QUERY_VALUE, key) &&
         key.HasValue(value.c_str());
}

// A value takes precedence over a subkey of the same name: one call removes the value, and a
// second would remove the subkey with all below it.
bool VolatileStorage::Delete(const std::string& name) {
  std::string path, value;
  RegKey key;
  if (!Resolve(name, path, value) || !OpenAt(path, KEY_QUERY_VALUE | KEY_SET_VALUE, key))
    return false;
  if (key.HasValue(value.c_str())) return RegDeleteValueA(key.get(), value.c_str()) == ERROR_SUCCESS;
  key.Close();
  return RegKey::DeleteTree(hive_, path + value, true);
}

}  // namespace zlmsg
