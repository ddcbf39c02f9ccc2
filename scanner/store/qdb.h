// TQDB: the keyed record store. One store file at a time; items (byte strings) under unique keys.
//
// Use:
//   TQDB db;
//   db.SetPassword("secret");        // before each open of a protected file (or OnDemandPassword)
//   db.SetFileName("defs.cdb");      // opens (creates an empty store when missing)
//   for (db.First(); ; db.Next()) {  // ordinary items in ascending key order
//     std::string bytes; db.GetItem(bytes); ...
//     if (db.Eof()) break;
//   }
//   db.SetFileName("");              // closes; a writable store with SaveOnClose writes its file
//
// Properties are getter/setter pairs (FileName/SetFileName ...), events are std::function
// members (an empty one is skipped). Operations raise the EQDB... exceptions of qdb_errors.h;
// where a Warn... event is assigned, the operation calls it instead and changes nothing.
// While open, the store keeps two work files in the temporary directory ("QDB...", "QIX...");
// the store file itself is only replaced, in one step, by a saving close.
// A store can also be opened from an image of its file held in memory (OpenImage): the same
// reading, with the data kept in memory and no file or work file touched.
// Admin items (store properties such as "QDBCaseSensitive" and the "QF." field definitions) are
// read here; writing them is for authoring tools only (qdb_author.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/qdb_errors.h"
#include "store/qdb_list.h"

using TKey = std::string;       // at most 255 characters, no zero byte
using TPassword = std::string;  // at most 255 characters
using TPercentage = int;        // 0..100

enum class TProgressOrigin { poLoading, poClosing };

class TQDB;
using TNotifyEvent = std::function<void(TQDB& sender)>;
using TProgressEvent = std::function<void(TQDB& sender, TPercentage percent, TProgressOrigin kind)>;
using TConfirmEvent = std::function<void(TQDB& sender, bool& ok)>;
using TPasswordEvent = std::function<void(TQDB& sender, TPassword& password)>;

// The file a store name stands for, resolved as SetFileName resolves it: the absolute form (when
// expanded) with ".QDB" added to a name that has no extension. Tools resolve a name with this
// before they test whether the file exists.
std::string QDBResolveFileName(const std::string& name, bool expanded = true);

class TQDBAuthor;
namespace qdb {
class ByteStream;
}
namespace platform {
struct FileStatus;
}

class TQDB {
 public:
  TQDB();
  virtual ~TQDB();
  TQDB(const TQDB&) = delete;
  TQDB& operator=(const TQDB&) = delete;

  // --- file ---
  const std::string& FileName() const { return file_name_; }
  virtual void SetFileName(const std::string& name);  // "" closes
  // Opens the store file image `image` as SetFileName opens a file of those bytes, raising the
  // same errors; `name` stands for the file in messages. Nothing is read from or written to the
  // file system: items added or changed stay in memory, closing saves nothing (Image() gives
  // the bytes a saving close would write) and no work files exist.
  void OpenImage(const std::string& name, std::string image);
  bool InMemory() const { return in_memory_; }
  // The bytes of the store file as a saving close would write them now (file or memory store).
  std::string Image();
  const TPassword& Password() const { return password_; }
  void SetPassword(const TPassword& p) { password_ = p.substr(0, 255); }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  bool SaveOnClose() const { return save_on_close_; }
  void SetSaveOnClose(bool v) { save_on_close_ = v; }
  bool Compression() const { return compression_; }
  void SetCompression(bool v) { compression_ = v; }
  bool ExpandedFileNames() const { return expanded_file_names_; }
  void SetExpandedFileNames(bool v) { expanded_file_names_ = v; }
  bool IsOpen() const { return open_; }
  // The folder for this store's work files, taken when a file is opened or saved; empty (the
  // default) or a folder that does not exist means the system's temporary directory.
  const std::string& TempDirectory() const { return temp_dir_; }
  void SetTempDirectory(const std::string& dir) { temp_dir_ = dir; }
  // The file's index was out of key order (another collation, a damaged file) and was sorted
  // when it was opened; every item was kept.
  bool OrderRepaired() const { return order_repaired_; }
  // The file the last saving close wrote ("" before any): FileName, or "1." + its name when the
  // file changed on disk meanwhile and BeforeOverWrite did not allow replacing it.
  const std::string& SavedFileName() const { return saved_file_name_; }
  bool Modified() const { return modified_; }

  // --- navigation ---
  int ItemCount() const { return count_; }
  virtual void First();
  virtual void Last();
  virtual void Next();
  virtual void Prior();
  void MoveTo(int index);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  const TKey& CurrentKey() const { return current_key_; }
  int ItemIndex() const { return current_; }
  TKey KeyAt(int index);
  bool FindKey(const TKey& key);

  // --- filter ---
  const TKey& Filter() const { return filter_; }
  void SetFilter(const TKey& f) { filter_ = f.substr(0, 255); }
  bool UseGrepMatch() const { return use_grep_match_; }
  void SetUseGrepMatch(bool v) { use_grep_match_ = v; }
  bool AggressiveUpdate() const { return aggressive_update_; }
  void SetAggressiveUpdate(bool v) { aggressive_update_ = v; }
  bool KeyMatchesFilter(std::string_view key) const;

  // --- items ---
  void GetItem(std::string& bytes);
  void AddItem(const std::string& bytes, const TKey& key);
  void ChangeItem(const std::string& bytes);
  virtual void Delete();

  // --- admin items ---
  bool AdminKeyExists(const TKey& key);
  int AdminItemSize();
  void ReadAdminItem(std::string& buffer);
  bool AdminFlag(const TKey& key);
  std::string AdminString(const TKey& key);
  int AdminKeys(std::vector<std::string>& list, const std::string& prefix);
  int AdminCount() const { return admin_.Count(); }

  // --- edit state ---
  virtual void Cancel();
  virtual void Edit();
  virtual void Insert();
  virtual void Post();
  virtual void Refresh();
  bool Editing() const { return editing_; }
  bool Inserting() const { return inserting_; }

  // --- cache ---
  int CacheSize() const { return cache_.SizeLimit(); }
  void SetCacheSize(int bytes) { cache_.SetSizeLimit(bytes); }
  int CacheFrequency() const { return cache_.HitPercentage(); }
  void SetCacheFrequency(int) { cache_.ResetStatistics(); }
  const TCacheList& Cache() const { return cache_; }

  // --- events ---
  TProgressEvent ProgressUpdate;
  TNotifyEvent OnAdded, OnChanged, OnDeleted, OnFound, OnNavigate, OnFileAssigned;
  TPasswordEvent OnDemandPassword;
  TConfirmEvent BeforeOverWrite;
  TNotifyEvent WarnNoData, WarnOutOfBounds, WarnReadOnly;
  // Kept for clients; no operation of the store raises them.
  TNotifyEvent BeforeCancel, BeforeDelete, BeforeEdit, BeforeInsert, BeforePost, AfterCancel,
      AfterDelete, AfterEdit, AfterInsert, AfterPost, BeforeKill, OnKilled;

  // Names of the work files while open (for tests and tools).
  const std::string& DataWorkFile() const { return data_work_name_; }
  const std::string& IndexWorkFile() const { return index_work_name_; }

 protected:
  bool auto_edit_ = false;  // published by TQDBItem
  void UpdateBofEof();
  std::string Formatted(const char* message) const;
  // Admin items by their place in key order (0 .. AdminCount() - 1), without a search: the key,
  // and the item's text up to a zero byte as AdminString gives it (the item becomes current).
  std::string_view AdminKeyAt(int index) const { return admin_.Key(index); }
  void ReadAdminString(int index, std::string* text);

 private:
  friend class TQDBAuthor;
  struct Work;

  // Where the sections of a store image lie in it (ReadSections for OpenImage).
  struct ImageSections;

  // How the bytes of a store file fail to open (raised by Open and OpenImage as EQDBFileError,
  // EQDBInvalidPW and EQDBIndexError); other failures are thrown where they happen.
  enum class ReadFailure { kNone, kNotValid, kBadPassword, kBadIndex };

  void Open(const std::string& name);
  // Open and OpenImage up to Opened; a failure leaves what FailedOpen leaves.
  ReadFailure ReadFile(const std::string& name);
  ReadFailure ReadImage(const std::string& name, std::string& image);
  // Throws the exception of a failure (of the file `name`); nothing for kNone.
  static void Raise(ReadFailure why, const std::string& name);
  void FailedOpen();
  // Reads the head and the sections: for a file, the data section into the data work file and
  // the index section (plain) into `index` and the index work file; for an image (`sections`
  // given), only where they lie, the image staying as it is.
  ReadFailure ReadSections(qdb::ByteStream& in, std::vector<uint8_t>& index,
                           ImageSections* sections);
  void Opened();
  void Close();
  ReadFailure LoadIndex(const uint8_t* index, size_t size, int64_t data_size);
  void SaveFile();
  std::string IndexSection(bool progress);
  size_t IndexSectionSize() const;
  void AppendIndexSection(std::string* out, bool progress);
  platform::FileStatus WriteStore(qdb::ByteStream& out, qdb::ByteStream& index);
  void DropLists();
  void RemoveWorkFiles();
  std::string WorkDirectory() const;

  bool NeedFile() const;  // raises EQDBNoFile
  bool NeedData();        // false after WarnNoData
  bool NeedWritable();    // false after WarnReadOnly
  void Progress(int64_t i, int64_t total, TProgressOrigin kind);
  bool Matches(int index) const;
  void SetCurrent(int index);
  void SetCurrentKey(std::string_view key);

  // False when the body cannot be read or decoded (raised by the callers as not valid).
  bool ReadBody(const TIndex& entry, bool decode, std::string& out);
  // Writes body bytes at the given data offset; returns false when the file refuses.
  bool WriteAt(int64_t position, const std::string& bytes);
  bool PositionData(int64_t position, bool write);
  void PrepareBody(const std::string& bytes, std::string& body, uint32_t& flags) const;
  bool CurrentAdminFlag();  // the current admin item read as a flag
  void WriteAdminItem(const TKey& key, const std::string& bytes);
  bool DeleteAdminItem(const TKey& key);

  std::string file_name_, saved_file_name_, temp_dir_;
  TPassword password_;
  bool open_ = false, read_only_ = false, save_on_close_ = true, compression_ = false;
  bool expanded_file_names_ = true;
  bool order_repaired_ = false;
  bool in_memory_ = false;
  TIndexList items_, admin_;
  int current_ = 0, admin_current_ = 0, count_ = 0;
  TKey current_key_;
  bool bof_ = false, eof_ = false, editing_ = false, inserting_ = false, modified_ = false;
  TKey filter_;
  bool use_grep_match_ = false, aggressive_update_ = false;
  TCacheList cache_;
  int64_t last_write_ = 0;

  std::string packed_;  // a compressed body while it is decoded (room reused)
  std::string data_work_name_, index_work_name_;
  std::unique_ptr<qdb::ByteStream> data_;  // the data work file, or the data in memory
  int64_t data_size_ = 0;
  int64_t data_pos_ = -1;  // the data stream's position when known, else -1
  bool data_writing_ = false;
};
