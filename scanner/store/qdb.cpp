/*
 * Keeps a store of keyed items in one file: opening copies its data section to a work file and its
 * index section into sorted lists, while an image in memory keeps its data in memory instead.
 * Reads and writes then go to that data stream through PositionData, and changes append to it or
 * overwrite in place. The store file is replaced when SaveFile writes head, data and index anew.
 * data_pos_, data_size_, count_ and current_ must stay in step with the stream and the lists.
 * Closing an open store forgets its password and work files.
 */
#include "store/qdb.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "store/lzrw1.h"
#include "store/qdb_cipher.h"
#include "store/qdb_file.h"
#include "store/qdb_format.h"
#include "store/qdb_match.h"

using qdb::QDBFormat;

namespace {

using FilePtr = platform::UniqueFile;

// A key as the store keeps it: up to the first zero byte, at most 255 characters.
TKey NormalizeKey(const TKey& key) {
  // Without a zero byte find gives npos, so the limit wins: a 300-character key is cut to 255, and
  // "ab", zero, "c" becomes "ab". LookupKey must cut in the same way, or a key could be added that
  // no search finds.
  size_t n = std::min(key.find('\0'), qdb::kMaxKeyLength);
  return key.substr(0, n);
}

// The same key for a search, without a copy.
std::string_view LookupKey(const TKey& key) {
  // The view points into the argument and is valid only as long as that string lives and stays
  // unchanged.
  return std::string_view(key).substr(0, std::min(key.find('\0'), qdb::kMaxKeyLength));
}

size_t BaseNameStart(const std::string& path) {
  return platform::NameStart(path);
}

std::string FailureMessage(const platform::FileStatus& status, const std::string& name) {
  return qdb::FileFailureMessage(status.kind, name, std::string(), status.code);
}

// The "not a valid QDB file" failure of a damaged file, made apart from the throw: the throw then
// has no temporary to destroy on its way out, which would stop the unwinding in the throwing
// function once more. The message is put together on the stack when it fits (the exception
// keeps a copy of its own), as QDBFormat would make it.
template <class E>
E NotValid(const std::string& name) {
  const std::string_view m(qdb::kMsgNotValid);
  // The message must contain "%s", since both copies below count from its place.
  const size_t at = m.find("%s");
  char text[512];
  // The two characters of "%s" drop out and leave room for the end mark: with a message of 30
  // characters, a name of 481 makes 509 characters plus the zero. A name holding a zero byte would
  // be cut short in a C string, so it takes the longer way.
  if (name.size() < sizeof text - m.size() && name.find('\0') == std::string::npos) {
    char* p = std::copy_n(m.data(), at, text);
    p = std::copy_n(name.data(), name.size(), p);
    p = std::copy_n(m.data() + at + 2, m.size() - at - 2, p);
    *p = '\0';
    return E(text);
  }
  return E(QDBFormat(qdb::kMsgNotValid, name));
}
EQDBFileError NotValidFile(const std::string& name) {
  return NotValid<EQDBFileError>(name);
}
EQDBIndexError NotValidIndex(const std::string& name) {
  return NotValid<EQDBIndexError>(name);
}

// A store file's head: signature, with a password its mark and check value, and the data
// section's length; and the index section's head, which follows the data.
void AppendFileHead(std::string* out, const qdb::PasswordKeys* keys, uint32_t data_size) {
  // The head comes to 8 bytes, or 12 + kCheckValueSize with a password. Image works out the same
  // length by itself to place the data, so the two must change together.
  out->append(qdb::kSignature, 4);
  if (keys) {
    out->append(qdb::kPasswordMark, 4);
    out->append(reinterpret_cast<const char*>(keys->check_value.data()), qdb::kCheckValueSize);
  }
  qdb::PutLE32(out, data_size);
}
void AppendIndexHead(std::string* out, uint32_t index_size) {
  out->append(qdb::kIndexMark, 4);
  qdb::PutLE32(out, index_size);
}

// Runs a clean-up when its scope is left before Dismiss (by an exception or a failure returned):
// an error goes on as thrown instead of being caught and thrown again, which unwinds the stack
// twice.
template <class F>
class OnFailure {
 public:
  // The clean-up is armed from the start; a path that succeeds has to call Dismiss.
  explicit OnFailure(F f) : f_(std::move(f)) {}
  OnFailure(const OnFailure&) = delete;
  OnFailure& operator=(const OnFailure&) = delete;
  ~OnFailure() {
    if (!armed_) return;
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    try {
      f_();
    } catch (...) {
      // The error on its way out is the one to report.
    }
  }
  void Dismiss() { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

}  // namespace

std::string TQDB::WorkDirectory() const {
  // The empty test comes first because back() needs at least one character. A folder that no
  // longer exists falls back to the system's temporary one instead of failing the open.
  if (!temp_dir_.empty() && platform::DirectoryExists(temp_dir_)) {
    std::string d = temp_dir_;
    if (!platform::IsPathSeparator(d.back())) d += platform::kPathSeparator;
    return d;
  }
  return platform::TempDirectory();
}

TQDB::TQDB() {
  admin_.SetSorted(true);
  items_.SetSorted(true);
}

// Closing may save the store and call the client's events. A save that fails here is lost without
// a sign, so a caller who needs to know must call Close first.
TQDB::~TQDB() {
  try {
    Close();
  } catch (...) {
    // Nothing can be reported from here; the work files are gone all the same.
  }
}

std::string TQDB::Formatted(const char* message) const {
  return QDBFormat(message, file_name_);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

std::string QDBResolveFileName(const std::string& name, bool expanded) {
  std::string full = name;
  if (!full.empty()) {
    if (expanded) full = platform::FullPath(full);
    // The search for a dot starts at the base name, so dots in folders do not count: "a.b/store"
    // becomes "a.b/store.QDB", while "a.b/store.x" stays as it is.
    if (full.find('.', BaseNameStart(full)) == std::string::npos) full += ".QDB";
  }
  return full;
}

void TQDB::SetFileName(const std::string& name) {
  const std::string full = QDBResolveFileName(name, expanded_file_names_);
  // Naming the open file again does nothing, which keeps its unsaved changes. An image is the
  // exception: its name does not stand for an opened file, so the file of that name is opened in
  // its place.
  if (full == file_name_ && !in_memory_) return;
  Close();
  if (!full.empty()) Open(full);
}

// What an open that failed part-way leaves: no work files, no lists, no store named.
void TQDB::FailedOpen() {
  RemoveWorkFiles();
  DropLists();
  file_name_.clear();
  in_memory_ = false;
}

// The damaged file's failures are raised here, once the open has cleaned up: not thrown inside
// the reader and through the open's clean-up (fuzzing meets them at every other input).
// The messages name the file that failed.
void TQDB::Raise(ReadFailure why, const std::string& name) {
  // Returns only for kNone, so Open and OpenImage reach Opened just after a complete read.
  switch (why) {
    case ReadFailure::kNone:
      return;
    case ReadFailure::kNotValid:
      throw NotValidFile(name);
    case ReadFailure::kBadPassword:
      throw EQDBInvalidPW(qdb::kMsgInvalidPassword);
    case ReadFailure::kBadIndex:
      throw NotValidIndex(name);
  }
}

// A damaged file comes back from ReadFile as a value and is raised here; failures of the file
// system are thrown from inside ReadFile. Either way its guard has already run FailedOpen.
void TQDB::Open(const std::string& name) {
  const ReadFailure why = ReadFile(name);
  Raise(why, name);
  Opened();
}

TQDB::ReadFailure TQDB::ReadFile(const std::string& name) {
  file_name_ = name;
  saved_file_name_.clear();
  in_memory_ = false;
  platform::FileStatus status;
  // Armed before the first step that can fail. It is declared outside the block that holds the
  // input stream, so that stream is closed before the work files are removed.
  OnFailure failed([this] { FailedOpen(); });
  // A missing file is created as an empty store and then read like any other. Its 21 bytes are an
  // 8-byte head with data length 0, the 8-byte index head with length 5, and 5 index bytes: an
  // entry count of 0 and one spare byte, which LoadIndex leaves unread.
  if (!platform::FileExists(name)) {
    FilePtr f(platform::OpenFile(name, "wb", true, &status));
    static const uint8_t kEmpty[21] = {'Q', 'D', 'B', 0, 0, 0, 0, 0, 'Q', 'I', 'X',
                                       0,   5,   0,   0, 0, 0, 0, 0, 0,   0};
    if (!f) throw EQDBFileError(FailureMessage(status, name));
    status = platform::WriteAll(f.get(), kEmpty, sizeof kEmpty);
    // Buffered bytes may fail to reach the disk only at the close, so its result counts too, but
    // an earlier write error is the one kept. release() hands the file over so that it is not
    // closed twice.
    const platform::FileStatus closed = platform::CloseFile(f.release());
    if (status) status = closed;
    if (!status) throw EQDBFileError(FailureMessage(status, name));
  }
  // SaveFile compares this time with the file's later one to notice a change made by others.
  last_write_ = platform::LastWriteTime(name);
  // Only ever raises the flag: a writable file leaves a read_only_ that was already set as it is.
  if (platform::IsReadOnly(name)) read_only_ = true;

  std::vector<uint8_t> index;
  ReadFailure why;
  {
    // The store file is held open for this block only; from then on the work file serves reads and
    // writes, and SaveFile can put a new file in its place.
    qdb::FileStream in(platform::OpenFile(name, "rb", false, &status));
    if (!in.get()) throw EQDBFileError(FailureMessage(status, name));
    why = ReadSections(in, index, nullptr);
  }
  if (why == ReadFailure::kNone) {
    data_.reset(new qdb::FileStream(platform::OpenFile(data_work_name_, "r+b", true, &status)));
    data_pos_ = -1;
    if (!static_cast<qdb::FileStream&>(*data_).get())
      throw EQDBFileError(FailureMessage(status, data_work_name_));
    why = LoadIndex(index.data(), index.size(), data_size_);
  }
  if (why == ReadFailure::kNone) failed.Dismiss();
  return why;
}

// Tells ReadImage where the sections lie, counted from the start of the image. Without a password
// and with 100 data bytes, data_start is 8 and index_start is 8 + 100 + 8 = 116.
struct TQDB::ImageSections {
  size_t data_start = 0, index_start = 0;
  uint32_t index_length = 0;
  bool enciphered = false;
  qdb::PasswordKeys keys;
};

void TQDB::OpenImage(const std::string& name, std::string image) {
  const ReadFailure why = ReadImage(name, image);
  Raise(why, name);
  Opened();
}

TQDB::ReadFailure TQDB::ReadImage(const std::string& name, std::string& image) {
  // Closing comes before the new name is set, since it may save the old store under file_name_. It
  // also clears password_ if a store was open; with none open, a password set beforehand survives
  // for this image.
  Close();
  file_name_ = name;
  saved_file_name_.clear();
  in_memory_ = true;
  last_write_ = 0;
  OnFailure failed([this] { FailedOpen(); });
  ReadFailure why;
  {
    qdb::MemoryStream in(std::move(image));
    ImageSections at;
    std::vector<uint8_t> unused;
    why = ReadSections(in, unused, &at);
    if (why == ReadFailure::kNone) {
      // The image's own bytes are deciphered where they lie, the index is read from them and
      // they become the data in memory: no copy of either section.
      std::string bytes = in.Take();
      uint8_t* const base = reinterpret_cast<uint8_t*>(&bytes[0]);
      const size_t d = static_cast<size_t>(data_size_);
      if (at.enciphered) {
        // The same call deciphers here and enciphers in Image. Each section is passed separately,
        // as each was enciphered on its own.
        qdb::CipherSection(base + at.data_start, d, at.keys);
        qdb::CipherSection(base + at.index_start, at.index_length, at.keys);
      }
      why = LoadIndex(base + at.index_start, at.index_length, data_size_);
      if (why == ReadFailure::kNone) {
        // The index is loaded before its bytes are cut off. With data_start 8 and 100 data bytes,
        // the string shrinks to 108 and then loses its first 8, so byte 0 is the start of the data
        // and the entries' positions fit unchanged.
        bytes.resize(at.data_start + d);
        bytes.erase(0, at.data_start);
        data_.reset(new qdb::MemoryStream(std::move(bytes)));
        data_pos_ = -1;
      }
    }
  }
  if (why == ReadFailure::kNone) failed.Dismiss();
  return why;
}

// Checks the layout and works in two modes: with sections null it copies both parts, deciphered,
// to work files and fills index; otherwise it notes offsets and copies nothing. Damage is
// returned, while failures of the work files are thrown. pos is kept beside the stream so that
// each length can be checked against what is left.
TQDB::ReadFailure TQDB::ReadSections(qdb::ByteStream& in, std::vector<uint8_t>& index,
                                      ImageSections* sections) {
  platform::FileStatus status;
  const std::string& name = file_name_;
  const int64_t size = in.Size();
  uint8_t head[4];
  if (size < 4 || in.Read(head, 4) != 4 || memcmp(head, qdb::kSignature, 4) != 0)
    return ReadFailure::kNotValid;
  int64_t pos = 4;
  qdb::PasswordKeys own_keys;
  // For an image the keys must outlive this call, because ReadImage does the deciphering
  // afterwards.
  qdb::PasswordKeys& key_store = sections ? sections->keys : own_keys;
  const qdb::PasswordKeys* keys = nullptr;
  // The four bytes after the signature are either the password mark or already the data length. If
  // they are not the mark, the stream goes back to pos to read them again as the length.
  if (size - pos >= 4 && in.Read(head, 4) == 4 && memcmp(head, qdb::kPasswordMark, 4) == 0) {
    uint8_t check[qdb::kCheckValueSize];
    if (in.Read(check, sizeof check) != sizeof check) return ReadFailure::kNotValid;
    pos += 4 + sizeof check;
    // The client is asked only when no password is set, and the answer stays in password_, where
    // later saves find it. An answer left empty is still checked like any other password.
    if (password_.empty() && OnDemandPassword) OnDemandPassword(*this, password_);
    key_store = qdb::MakePasswordKeys(password_);
    keys = &key_store;
    if (memcmp(check, keys->check_value.data(), sizeof check) != 0)
      return ReadFailure::kBadPassword;
  } else if (!in.Seek(pos)) {
    return ReadFailure::kNotValid;
  }

  // Data section into the data work file; in an image it stays where it is.
  uint32_t d;
  if (in.Read(head, 4) != 4) return ReadFailure::kNotValid;
  d = qdb::DecodeLE32(head);
  pos += 4;
  // The length is tested against the bytes left before anything is copied: with 50 bytes
  // remaining, a stated length of 51 is refused at once.
  if (d > qdb::kMaxSection || d > size - pos) return ReadFailure::kNotValid;
  if (sections) {
    sections->data_start = static_cast<size_t>(pos);
    sections->enciphered = keys != nullptr;
    if (!in.Seek(pos + d)) return ReadFailure::kNotValid;
  } else {
    const std::string dir = WorkDirectory();
    data_work_name_ = platform::MakeTempFile(dir, "QDB", &status);
    if (data_work_name_.empty()) throw EQDBFileError(FailureMessage(status, name));
    qdb::FileStream out(platform::OpenFile(data_work_name_, "wb", true, &status));
    if (!out.get()) throw EQDBFileError(FailureMessage(status, data_work_name_));
    qdb::CopyResult r = qdb::CopySection(in, d, &out, keys, nullptr, &status);
    // A short read means the input ended early and counts as damage. On any other failure
    // CopySection has put the reason into status, and the close is skipped so as not to overwrite
    // it.
    if (r == qdb::CopyResult::kShortRead) return ReadFailure::kNotValid;
    if (r == qdb::CopyResult::kOk) status = platform::CloseFile(out.release());
    if (!status) throw EQDBFileError(FailureMessage(status, data_work_name_));
  }
  data_size_ = d;
  pos += d;

  // Index section into the index work file (kept in memory for loading as well); in an image it
  // stays where it is.
  if (size - pos < 8 || in.Read(head, 4) != 4 || memcmp(head, qdb::kIndexMark, 4) != 0 ||
      in.Read(head, 4) != 4)
    return ReadFailure::kNotValid;
  pos += 8;
  const uint32_t l = qdb::DecodeLE32(head);
  if (l > qdb::kMaxSection || l > size - pos) return ReadFailure::kNotValid;
  if (sections) {
    sections->index_start = static_cast<size_t>(pos);
    sections->index_length = l;
    return ReadFailure::kNone;
  }
  size_t base = BaseNameStart(data_work_name_);
  index_work_name_ = data_work_name_;
  // The index work file takes the data file's name with its first three characters changed, for
  // example "QDB1.tmp" to "QIX1.tmp". The min keeps the replacement inside a shorter name.
  index_work_name_.replace(base, std::min<size_t>(3, index_work_name_.size() - base), "QIX");
  qdb::FileStream out(platform::OpenFile(index_work_name_, "wb", true, &status));
  if (!out.get()) throw EQDBFileError(FailureMessage(status, index_work_name_));
  try {
    // l has been checked against the file's size, so a damaged length cannot ask for more than the
    // file holds.
    index.reserve(l);
  } catch (const std::bad_alloc&) {
    throw EQDBIndexError(Formatted(qdb::kMsgNoMemoryIndex));
  }
  qdb::CopyResult r = qdb::CopySection(in, l, &out, keys, &index, &status);
  if (r == qdb::CopyResult::kShortRead) return ReadFailure::kNotValid;
  if (r == qdb::CopyResult::kOk) status = platform::CloseFile(out.release());
  if (!status) throw EQDBFileError(FailureMessage(status, index_work_name_));
  return ReadFailure::kNone;
}

void TQDB::Opened() {
  open_ = true;
  modified_ = false;
  static const TKey kCaseSensitive = "QDBCaseSensitive";  // made once, not for every open
  // The order matters: AdminKeyExists selects the admin item that CurrentAdminFlag then reads, and
  // the case rule has to be set before EnsureOrder checks the keys under it.
  if (AdminKeyExists(kCaseSensitive) && CurrentAdminFlag()) items_.SetCaseSensitive(true);
  order_repaired_ = items_.EnsureOrder();
  current_ = 0;
  SetCurrentKey(count_ > 0 ? items_.Key(0) : std::string_view());
  bof_ = eof_ = false;
  UpdateBofEof();
  if (OnFileAssigned) OnFileAssigned(*this);
}

// Turns the plain bytes of an index section into the two lists. Any malformed entry empties both
// lists again, so no partly loaded index is left behind. Bytes after the last entry are ignored.
TQDB::ReadFailure TQDB::LoadIndex(const uint8_t* index, size_t size, int64_t data_size) {
  const uint8_t* p = index;
  const uint8_t* const end = p + size;
  auto invalid = [&] {
    DropLists();
    return ReadFailure::kBadIndex;
  };
  DropLists();
  // Entries are taken in file order and sorted once by MakeSorted at the end, not placed one at a
  // time.
  items_.SetSorted(false);
  uint32_t n;
  if (!qdb::GetLE32(&p, end, &n)) return invalid();
  // Every entry takes at least a zero byte and its 12-byte tail.
  if (n > static_cast<uint64_t>(end - p) / (1 + qdb::kEntryTailSize)) return invalid();
  try {
    items_.SetCapacity(n);
    for (uint32_t i = 1; i <= n; ++i) {
      // The search for the zero stops at the end of the section or after the longest key and its
      // zero, whichever comes first. A longer key therefore counts as damage and is not shortened.
      size_t room = std::min<size_t>(static_cast<size_t>(end - p), qdb::kMaxKeyLength + 1);
      const uint8_t* zero = static_cast<const uint8_t*>(memchr(p, 0, room));
      if (!zero) return invalid();
      const std::string_view key(reinterpret_cast<const char*>(p), static_cast<size_t>(zero - p));
      p = zero + 1;
      TIndex e;
      uint32_t position, length;
      if (!qdb::GetLE32(&p, end, &position) || !qdb::GetLE32(&p, end, &length) ||
          !qdb::GetLE32(&p, end, &e.flags))
        return invalid();
      // The sum is made in 64 bits so that it cannot wrap. With 1000 data bytes, position 990 and
      // length 10 pass, and length 11 fails. ReadBody relies on this check.
      if (position > qdb::kMaxSection || length > qdb::kMaxSection ||
          int64_t{position} + length > data_size)
        return invalid();
      e.position = static_cast<int32_t>(position);
      e.length = static_cast<int32_t>(length);
      if (e.flags & qdb::kFlagAdmin) {
        if (!admin_.AddNew(key, e)) return invalid();  // the same admin key twice
      } else {
        items_.Add(key, e);
      }
      if (ProgressUpdate) Progress(i, n, TProgressOrigin::poLoading);
    }
  } catch (const EQDBListError&) {
    return invalid();
  } catch (const std::bad_alloc&) {
    DropLists();
    throw EQDBIndexError(Formatted(qdb::kMsgNoMemoryIndex));
  }
  items_.MakeSorted();
  // Counts ordinary items only; admin items are never part of count_.
  count_ = items_.Count();
  if (ProgressUpdate) ProgressUpdate(*this, 0, TProgressOrigin::poLoading);
  return ReadFailure::kNone;
}

// Leaves the store closed even when saving fails: the error goes on to the caller, but work files,
// lists and unsaved changes are gone by then.
void TQDB::Close() {
  if (!open_) {
    file_name_.clear();
    return;
  }
  try {
    // These three flags alone decide about saving; modified_ plays no part. password_ has to last
    // until SaveFile is done, because WriteStore makes its keys from it.
    if (!read_only_ && save_on_close_ && !in_memory_) {
      SaveFile();
    } else {
      if (ProgressUpdate) {
        for (int i = 0; i < count_; ++i) Progress(i, count_, TProgressOrigin::poClosing);
      }
      if (ProgressUpdate) ProgressUpdate(*this, 0, TProgressOrigin::poClosing);
    }
  } catch (...) {
    RemoveWorkFiles();
    DropLists();
    open_ = modified_ = in_memory_ = false;
    file_name_.clear();
    password_.clear();
    throw;
  }
  RemoveWorkFiles();
  DropLists();
  open_ = modified_ = in_memory_ = false;
  file_name_.clear();
  password_.clear();
}

// Must match AppendIndexSection byte for byte, since Image writes this number as the section's
// length before the section exists. A single key "abc" gives 4 for the count, 3 + 1 for the key
// and its zero and 12 for the three numbers: 20.
size_t TQDB::IndexSectionSize() const {
  size_t size = 4;
  for (int i = 0; i < admin_.Count(); ++i) size += admin_.Key(i).size() + 1 + 12;
  for (int i = 0; i < count_; ++i) size += items_.Key(i).size() + 1 + 12;
  return size;
}

std::string TQDB::IndexSection(bool progress) {
  std::string buf;
  buf.reserve(IndexSectionSize());
  AppendIndexSection(&buf, progress);
  return buf;
}

void TQDB::AppendIndexSection(std::string* out, bool progress) {
  // Admin entries, then ordinary ones, each from the last key down.
  std::string& buf = *out;
  // One count covers both kinds of entry; LoadIndex tells them apart again by kFlagAdmin.
  qdb::PutLE32(&buf, static_cast<uint32_t>(count_ + admin_.Count()));
  auto entry = [&buf](std::string_view key, const TIndex& e) {
    buf.append(key).push_back('\0');
    qdb::PutLE32(&buf, static_cast<uint32_t>(e.position));
    qdb::PutLE32(&buf, static_cast<uint32_t>(e.length));
    qdb::PutLE32(&buf, e.flags);
  };
  admin_.ForEachFromLast(entry);
  int k = 0;
  items_.ForEachFromLast([&](std::string_view key, const TIndex& e) {
    entry(key, e);
    if (progress) Progress(k++, count_, TProgressOrigin::poClosing);
  });
}

// Writes a complete store file to out. index holds the plain index section; keys are handed to
// both copies, so enciphering happens on the way out.
platform::FileStatus TQDB::WriteStore(qdb::ByteStream& out, qdb::ByteStream& index) {
  platform::FileStatus status;
  qdb::PasswordKeys key_store;
  const qdb::PasswordKeys* keys = nullptr;
  // password_ as it is now decides, not how the store was opened: a plain file saved with a
  // password set becomes an enciphered one, and the reverse.
  if (!password_.empty()) {
    key_store = qdb::MakePasswordKeys(password_);
    keys = &key_store;
  }
  // Writes still in the stream's buffer must be in the file before the section is copied.
  if (!data_->Flush()) {
    status.kind = platform::kFailOther;
    return status;
  }
  std::string head;
  AppendFileHead(&head, keys, static_cast<uint32_t>(data_size_));
  int64_t l = index.Size();
  std::string mid;
  AppendIndexHead(&mid, static_cast<uint32_t>(l));
  // Each step runs only while the ones before succeeded; the first failure says why.
  auto step = [&status](bool done) {
    // CopySection stores its own reason in status before this runs, as arguments are evaluated
    // first. The general kind is therefore used only where no reason was given.
    if (status && !done) status.kind = platform::kFailOther;
  };
  step(l >= 0);
  if (status) status = out.Write(head.data(), head.size());
  if (status) step(PositionData(0, false));
  if (status) {
    step(qdb::CopySection(*data_, data_size_, &out, keys, nullptr, &status) ==
         qdb::CopyResult::kOk);
  }
  data_pos_ = -1;  // the copy moved the stream
  if (status) status = out.Write(mid.data(), mid.size());
  if (status) {
    step(qdb::CopySection(index, l, &out, keys, nullptr, &status) == qdb::CopyResult::kOk);
  }
  return status;
}

// Includes changes not yet saved and leaves the store open. The data section is taken whole, with
// the bytes of deleted and replaced items.
std::string TQDB::Image() {
  NeedFile();
  // The image is made in one buffer, as WriteStore would write it: head, data section, index
  // mark and length, index section; with a password both sections are enciphered where they lie.
  platform::FileStatus status;
  auto failed = [&status, this](int kind) {
    status.kind = kind;
    return EQDBFileError(FailureMessage(status, file_name_));
  };
  qdb::PasswordKeys keys;
  const bool locked = !password_.empty();
  if (locked) keys = qdb::MakePasswordKeys(password_);
  if (!data_->Flush()) throw failed(platform::kFailOther);
  const size_t d = static_cast<size_t>(data_size_);
  const size_t head = 4 + (locked ? 4 + qdb::kCheckValueSize : 0) + 4;
  const size_t l = IndexSectionSize();
  // No image larger than a store file can be.
  if (d + l + 8 > static_cast<size_t>(qdb::kMaxSection) - head)
    throw failed(platform::kFailDiskFull);
  std::string out;
  out.reserve(head + d + 8 + l);
  AppendFileHead(&out, locked ? &keys : nullptr, static_cast<uint32_t>(d));
  out.resize(head + d);
  const bool read = PositionData(0, false) && data_->Read(&out[head], d) == d;
  data_pos_ = -1;  // the read moved the stream
  if (!read) throw failed(platform::kFailOther);
  AppendIndexHead(&out, static_cast<uint32_t>(l));
  AppendIndexSection(&out, false);
  if (locked) {
    uint8_t* const base = reinterpret_cast<uint8_t*>(&out[0]);
    // Done last, when both sections are in place. The 8 bytes between them, mark and index length,
    // stay plain, because ReadSections reads them before anything is deciphered.
    qdb::CipherSection(base + head, d, keys);
    qdb::CipherSection(base + head + d + 8, l, keys);
  }
  return out;
}

// Works in two stages, each through a temporary file that is moved over its target once written
// and closed: first the index work file, then the store file. A failed write thus leaves the
// existing store file as it was.
void TQDB::SaveFile() {
  // The new index section.
  const std::string dir = WorkDirectory();
  std::string qdt = platform::MakeTempFile(dir, "QDT");
  if (qdt.empty()) throw EQDBIndexError(qdb::kMsgNoTempFile);
  {
    const std::string buf = IndexSection(true);
    platform::FileStatus status;
    FilePtr out(platform::OpenFile(qdt, "wb", true, &status));
    if (out) {
      status = platform::WriteAll(out.get(), buf.data(), buf.size());
      const platform::FileStatus closed = platform::CloseFile(out.release());
      if (status) status = closed;
    }
    // WriteStore reads the index from this work file, so it has to be the new one before the store
    // is put together.
    if (status) status = qdb::MoveFileOver(qdt, index_work_name_);
    if (!status) {
      platform::RemoveFile(qdt);
      throw EQDBFileError(FailureMessage(status, qdt));
    }
  }
  if (ProgressUpdate) ProgressUpdate(*this, 0, TProgressOrigin::poClosing);

  // A file changed by someone else since it was read is kept unless the client agrees.
  if (last_write_ != 0 && platform::LastWriteTime(file_name_) != last_write_) {
    bool ok = false;
    if (BeforeOverWrite) BeforeOverWrite(*this, ok);
    if (!ok) {
      size_t base = BaseNameStart(file_name_);
      std::string folder = file_name_.substr(0, base), rest = file_name_.substr(base);
      // "1." goes before the base name until the name is free: "s.qdb" becomes "1.s.qdb", then
      // "1.1.s.qdb". file_name_ itself changes, so later saves go to the new file as well.
      do rest = "1." + rest;
      while (platform::FileExists(folder + rest));
      file_name_ = folder + rest;
    }
  }

  platform::FileStatus status;
  std::string qdd = platform::MakeTempFile(dir, "QDD", &status);
  if (qdd.empty()) throw EQDBFileError(FailureMessage(status, file_name_));
  {
    qdb::FileStream out(platform::OpenFile(qdd, "wb", true, &status));
    // The index is opened only if the output could be; otherwise its stream stays empty and status
    // keeps the first failure.
    qdb::FileStream index(out.get() ? platform::OpenFile(index_work_name_, "rb", false, &status)
                                    : nullptr);
    if (index.get() && status) status = WriteStore(out, index);
    if (index.get() && status) status = platform::CloseFile(out.release());
  }
  data_pos_ = -1;  // the copy moved the stream
  if (status) status = qdb::MoveFileOver(qdd, file_name_);
  if (!status) {
    platform::RemoveFile(qdd);
    throw EQDBFileError(FailureMessage(status, file_name_));
  }
  // Noted afresh, or the next save would take this one for a change made by someone else.
  last_write_ = platform::LastWriteTime(file_name_);
  saved_file_name_ = file_name_;
}

void TQDB::DropLists() {
  // All entries at once (emptying entry by entry rebuilds the page index as pages empty).
  items_.Clear();
  admin_.Clear();
  // Every store starts without case sensitivity; Opened turns it on when the store's admin flag
  // asks for it.
  items_.SetCaseSensitive(false);
  items_.SetSorted(true);
  cache_.Empty();
  count_ = current_ = admin_current_ = 0;
  order_repaired_ = false;
  current_key_.clear();
  bof_ = eof_ = editing_ = inserting_ = false;
}

void TQDB::RemoveWorkFiles() {
  // The stream goes first, since some platforms refuse to remove a file that is still open. An
  // image has no work file names, so nothing is removed for it.
  data_.reset();
  data_pos_ = -1;
  data_size_ = 0;
  if (!data_work_name_.empty()) platform::RemoveFile(data_work_name_);
  if (!index_work_name_.empty()) platform::RemoveFile(index_work_name_);
  data_work_name_.clear();
  index_work_name_.clear();
}

void TQDB::Progress(int64_t i, int64_t total, TProgressOrigin kind) {
  // Gives about ten calls however long the list is. For a total of 100 the step is 11, so i = 0,
  // 11, 22 report 0, 10, 20, and i = 99 reports 90. Adding 1 keeps the step from being zero.
  int64_t step = total / 10 + 1;
  if (ProgressUpdate && i % step == 0) {
    ProgressUpdate(*this, static_cast<TPercentage>(i * 10 / step), kind);
  }
}

// ---------------------------------------------------------------------------------------------
// Preconditions

bool TQDB::NeedFile() const {
  if (!open_) throw EQDBNoFile(qdb::kMsgNoFile);
  return true;
}

// False means the client's warning event has dealt with it, and the caller must return without
// touching an item; without such an event it throws. NeedWritable works the same way.
bool TQDB::NeedData() {
  if (count_ > 0) return true;
  if (WarnNoData) {
    WarnNoData(*this);
    return false;
  }
  throw EQDBNoData(Formatted(qdb::kMsgEmpty));
}

bool TQDB::NeedWritable() {
  if (!read_only_) return true;
  if (WarnReadOnly) {
    WarnReadOnly(*this);
    return false;
  }
  throw EQDBReadOnly(Formatted(qdb::kMsgReadOnly));
}

// ---------------------------------------------------------------------------------------------
// Navigation

bool TQDB::KeyMatchesFilter(std::string_view key) const {
  // The filter follows the case rule of the item list, so it agrees with searches by key.
  bool cs = items_.CaseSensitive();
  return use_grep_match_ ? qdb::GrepMatch(key, filter_, cs) : qdb::SimpleMatch(key, filter_, cs);
}

bool TQDB::Matches(int index) const {
  return KeyMatchesFilter(items_.Key(index));
}

void TQDB::SetCurrent(int index) {
  current_ = index;
  SetCurrentKey(items_.Key(index));
}

void TQDB::SetCurrentKey(std::string_view key) {
  // Room for the longest key at the first key too long for the string itself: moving through
  // keys of growing length then never allocates again.
  if (key.size() > current_key_.capacity()) current_key_.reserve(qdb::kMaxKeyLength);
  current_key_.assign(key.data(), key.size());
}

void TQDB::MoveTo(int index) {
  // This also catches searches that ran off the list: when no key matches the filter, First
  // arrives with count_ and Last with -1.
  if (index < 0 || index >= count_) {
    if (WarnOutOfBounds) {
      WarnOutOfBounds(*this);
      return;
    }
    throw EQDBOutOfBounds(qdb::kMsgOutOfBounds);
  }
  SetCurrent(index);
  if (OnNavigate) OnNavigate(*this);
}

void TQDB::First() {
  if (!NeedData()) return;
  // With a filter and aggressive_update_ off, UpdateBofEof leaves the flags alone, so the values
  // set here are what the client sees. The same holds for Last, Next and Prior.
  bof_ = true;
  eof_ = false;
  int i = 0;
  if (!filter_.empty()) {
    while (i < count_ && !Matches(i)) ++i;
  }
  MoveTo(i);
  UpdateBofEof();
}

void TQDB::Last() {
  if (!NeedData()) return;
  bof_ = false;
  eof_ = true;
  int i = count_ - 1;
  if (!filter_.empty()) {
    while (i >= 0 && !Matches(i)) --i;
  }
  MoveTo(i);
  UpdateBofEof();
}

void TQDB::Next() {
  if (!NeedData()) return;
  bof_ = eof_ = false;
  int i = current_ + 1;
  if (!filter_.empty()) {
    while (i < count_ && !Matches(i)) ++i;
  }
  if (i < count_) {
    // Running past the last match is no error, unlike in First: the current item stays and eof_
    // tells the client.
    MoveTo(i);
  } else {
    eof_ = true;
  }
  UpdateBofEof();
}

void TQDB::Prior() {
  if (!NeedData()) return;
  bof_ = eof_ = false;
  int i = current_ - 1;
  if (!filter_.empty()) {
    while (i >= 0 && !Matches(i)) --i;
  }
  if (i >= 0) {
    MoveTo(i);
  } else {
    bof_ = true;
  }
  UpdateBofEof();
}

void TQDB::UpdateBofEof() {
  // Without a filter the position alone decides: a single item is both first and last, and an
  // empty store is neither. With one, the aggressive mode looks outward for another match, which
  // may walk the whole list. If keys 1 and 3 of 0 to 4 match and 1 is current, bof_ is true and
  // eof_ false.
  if (filter_.empty()) {
    bof_ = count_ > 0 && current_ == 0;
    eof_ = count_ > 0 && current_ == count_ - 1;
  } else if (aggressive_update_) {
    bof_ = true;
    for (int i = current_ - 1; i >= 0 && bof_; --i) bof_ = !Matches(i);
    eof_ = true;
    for (int i = current_ + 1; i < count_ && eof_; ++i) eof_ = !Matches(i);
  }
}

// Looks without moving: the current item stays and no navigation event fires. After a warning the
// result is an empty key.
TKey TQDB::KeyAt(int index) {
  if (!NeedData()) return TKey();
  if (index < 0 || index >= count_) {
    if (WarnOutOfBounds) {
      WarnOutOfBounds(*this);
      return TKey();
    }
    throw EQDBOutOfBounds(qdb::kMsgOutOfBounds);
  }
  return TKey(items_.Key(index));
}

bool TQDB::FindKey(const TKey& key) {
  int pos;
  // A miss changes nothing and fires no event. The filter is not consulted, so a key it hides can
  // still become current.
  if (!items_.Find(LookupKey(key), &pos)) return false;
  SetCurrent(pos);
  UpdateBofEof();
  if (OnNavigate) OnNavigate(*this);
  if (OnFound) OnFound(*this);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Items

bool TQDB::ReadBody(const TIndex& entry, bool decode, std::string& out) {
  out.clear();
  // A body kept as it is stored is read straight into out (whose room a caller may reuse); a
  // compressed one into room the store keeps for that.
  const bool as_stored = !decode || !(entry.flags & qdb::kFlagCompressed);
  std::string& stored = packed_;
  std::string& target = as_stored ? out : stored;
  try {
    qdb::GrowFor(&target, static_cast<size_t>(entry.length));
    target.resize(static_cast<size_t>(entry.length));
  } catch (const std::bad_alloc&) {
    // The length came from the index, so memory that cannot be had for it is reported as a damaged
    // index.
    throw NotValidIndex(file_name_);
  }
  if (!PositionData(entry.position, false) ||
      data_->Read(&target[0], target.size()) != target.size()) {
    data_pos_ = -1;
    out.clear();
    return false;
  }
  data_pos_ += entry.length;
  if (as_stored) return true;
  const bool decoded =
      qdb::DecodeItem(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), &out);
  if (stored.capacity() > 65536) std::string().swap(stored);  // an unusually big one gives it back
  return decoded;
}

// Seeks only when needed: consecutive appends (or reads) then stay in the stream's buffer. A
// change between reading and writing always seeks, as the stream requires.
bool TQDB::PositionData(int64_t position, bool write) {
  // A data_pos_ of -1 means the stream's place is unknown; no position equals it, so the next call
  // seeks. After 100 bytes written at 500 it is 600, and an append at 600 needs no seek.
  if (position == data_pos_ && write == data_writing_) return true;
  data_writing_ = write;
  data_pos_ = position;
  if (data_->Seek(position)) return true;
  data_pos_ = -1;
  return false;
}

bool TQDB::WriteAt(int64_t position, const std::string& bytes) {
  // On failure the stream's place is unknown. Callers raise data_size_ only after success, so the
  // next append goes over whatever was partly written.
  if (!PositionData(position, true) || !data_->Write(bytes.data(), bytes.size())) {
    data_pos_ = -1;
    return false;
  }
  data_pos_ += static_cast<int64_t>(bytes.size());
  return true;
}

void TQDB::PrepareBody(const std::string& bytes, std::string& body, uint32_t& flags) const {
  if (compression_) {
    // The flag says that the body is made of coded pieces, not that it became smaller: 100 bytes
    // that do not compress take 2 + 1 + 100 = 103.
    qdb::EncodeItem(bytes, &body);
    flags = qdb::kFlagCompressed;
  } else {
    body = bytes;
    flags = 0;
  }
}

void TQDB::GetItem(std::string& bytes) {
  bytes.clear();
  NeedFile();
  if (!NeedData()) return;
  const std::string_view key = items_.Key(current_);
  // missed carries the place found by the failed lookup to Offer, which spares a second search.
  // Nothing between the two may change the cache.
  TCacheList::Place missed;
  if (cache_.Lookup(key, &bytes, &missed)) return;
  if (!ReadBody(items_.Object(current_), true, bytes)) throw NotValidIndex(file_name_);
  cache_.Offer(key, bytes, &missed);  // the cache is as the lookup left it
}

void TQDB::AddItem(const std::string& bytes, const TKey& key_in) {
  NeedFile();
  if (!NeedWritable()) return;
  TKey key = NormalizeKey(key_in);
  std::string body;
  uint32_t flags;
  PrepareBody(bytes, body, flags);
  if (data_size_ + static_cast<int64_t>(body.size()) > qdb::kMaxSection)
    throw EQDBFileError(Formatted(qdb::kMsgCannotExtend));
  // The entry goes into the list before the body is written, so a duplicate key is refused before
  // the data grows. Its length and flags follow once the body is in the stream.
  TIndex e;
  e.position = static_cast<int32_t>(data_size_);
  int pos;
  try {
    pos = items_.Add(key, e);
  } catch (const EQDBListError& err) {
    // The list reports several failures with one exception type, so the text tells them apart.
    if (std::strcmp(err.what(), qdb::kMsgDuplicate) == 0) throw EQDBIndexError(qdb::kMsgDuplicate);
    throw EQDBIndexError(Formatted(qdb::kMsgNoMemoryIndex));
  } catch (const std::bad_alloc&) {
    throw EQDBIndexError(Formatted(qdb::kMsgNoMemoryIndex));
  }
  count_ = items_.Count();
  SetCurrent(pos);
  cache_.Offer(key, bytes);
  if (!WriteAt(data_size_, body)) {
    // Undoes the addition, cache first. The key after the removed one has moved into its place and
    // becomes current; if there is none, the last key does.
    cache_.Remove(key);
    items_.Delete(pos);
    count_ = items_.Count();
    if (current_ >= count_) current_ = count_ > 0 ? count_ - 1 : 0;
    SetCurrentKey(count_ > 0 ? items_.Key(current_) : std::string_view());
    throw EQDBFileError(Formatted(qdb::kMsgCannotExtend));
  }
  TIndex& entry = items_.Object(pos);
  entry.length = static_cast<int32_t>(body.size());
  entry.flags = flags;
  // Moves only now: with 1000 data bytes and a body of 50, the entry has position 1000 and length
  // 50, and the next body starts at 1050.
  data_size_ += static_cast<int64_t>(body.size());
  modified_ = true;
  UpdateBofEof();
  if (OnAdded) OnAdded(*this);
  if (OnNavigate) OnNavigate(*this);
}

void TQDB::ChangeItem(const std::string& bytes) {
  NeedFile();
  if (!NeedData() || !NeedWritable()) return;
  const TKey key(items_.Key(current_));
  // Removed before the write, so after a failure the cache cannot answer with bytes that may no
  // longer match the data.
  cache_.Remove(key);
  std::string body;
  uint32_t flags;
  PrepareBody(bytes, body, flags);
  TIndex& e = items_.Object(current_);
  // The room is that of the current body, not of the first one. A body of 60 over one of 100 stays
  // in place and sets the length to 60; a later one of 80 then goes to the end, and the old bytes
  // remain unused in the data section.
  if (static_cast<size_t>(e.length) < body.size()) {
    // Does not fit: a new entry for the key at the end of the data.
    if (data_size_ + static_cast<int64_t>(body.size()) > qdb::kMaxSection ||
        !WriteAt(data_size_, body))
      throw EQDBFileError(Formatted(qdb::kMsgCannotExtend));
    e.position = static_cast<int32_t>(data_size_);
    e.flags = flags;
    data_size_ += static_cast<int64_t>(body.size());
  } else {
    if (!WriteAt(e.position, body)) throw EQDBFileError(Formatted(qdb::kMsgCannotExtend));
    e.flags = (e.flags & ~qdb::kFlagCompressed) | flags;
  }
  e.length = static_cast<int32_t>(body.size());
  cache_.Offer(key, bytes);
  modified_ = true;
  if (OnChanged) OnChanged(*this);
}

// Takes the entry out of the index only; the body's bytes stay in the data section and data_size_
// does not shrink.
void TQDB::Delete() {
  NeedFile();
  if (!NeedWritable() || !NeedData()) return;
  if (!auto_edit_) editing_ = false;
  inserting_ = false;
  // Must precede the list's delete, which makes current_ stand for another key.
  cache_.Remove(items_.Key(current_));
  items_.Delete(current_);
  count_ = items_.Count();
  if (current_ > 0) {
    // The item before becomes current: deleting number 3 selects number 2.
    SetCurrent(current_ - 1);
  } else {
    current_ = 0;
    current_key_.clear();
  }
  modified_ = true;
  if (OnDeleted) OnDeleted(*this);
  UpdateBofEof();
}

// ---------------------------------------------------------------------------------------------
// Admin items

bool TQDB::AdminKeyExists(const TKey& key) {
  int pos;
  if (!admin_.Find(LookupKey(key), &pos)) return false;
  admin_current_ = pos;
  return true;
}

int TQDB::AdminItemSize() {
  if (admin_.Count() == 0) {
    if (WarnNoData) {
      WarnNoData(*this);
      return 0;
    }
    throw EQDBNoData(Formatted(qdb::kMsgEmpty));
  }
  return admin_.Object(admin_current_).length;
}

void TQDB::ReadAdminItem(std::string& buffer) {
  buffer.clear();
  NeedFile();
  if (admin_.Count() == 0) {
    if (WarnNoData) {
      WarnNoData(*this);
      return;
    }
    throw EQDBNoData(Formatted(qdb::kMsgEmpty));
  }
  // Admin items are returned as stored, without decoding; WriteAdminItem stores them uncompressed
  // to match.
  if (!ReadBody(admin_.Object(admin_current_), false, buffer)) throw NotValidIndex(file_name_);
}

bool TQDB::AdminFlag(const TKey& key) {
  if (!AdminKeyExists(key)) throw EQDBBadKey(QDBFormat(qdb::kMsgBadKey, key));
  return CurrentAdminFlag();
}

bool TQDB::CurrentAdminFlag() {
  std::string b;
  ReadAdminItem(b);
  // True only for a single byte of value 1. The character "1", an empty item and a longer one all
  // count as false.
  return b.size() == 1 && b[0] == 1;
}

std::string TQDB::AdminString(const TKey& key) {
  if (!AdminKeyExists(key)) throw EQDBBadKey(QDBFormat(qdb::kMsgBadKey, key));
  std::string b;
  ReadAdminItem(b);
  // Text ends at its first zero byte: "abc", zero, "x" gives "abc". Without a zero the whole item
  // is the text.
  size_t z = b.find('\0');
  if (z != std::string::npos) b.resize(z);
  return b;
}

void TQDB::ReadAdminString(int index, std::string* text) {
  // index must be a valid place in the admin list. The selection stays there afterwards.
  admin_current_ = index;
  ReadAdminItem(*text);
  const size_t z = text->find('\0');
  if (z != std::string::npos) text->resize(z);
}

int TQDB::AdminKeys(std::vector<std::string>& list, const std::string& prefix) {
  list.clear();
  for (int i = 0; i < admin_.Count(); ++i) {
    // Compares byte by byte, so case counts here. An empty prefix takes in every admin key.
    if (admin_.Key(i).compare(0, prefix.size(), prefix) == 0) list.emplace_back(admin_.Key(i));
  }
  return static_cast<int>(list.size());
}

void TQDB::WriteAdminItem(const TKey& key_in, const std::string& bytes) {
  NeedFile();
  if (!NeedWritable()) return;
  TKey key = NormalizeKey(key_in);
  // Here the bytes are written first and the index follows, so a failure leaves an older item
  // under the key untouched. A replacement goes to the end even when it would fit in the old
  // place.
  if (data_size_ + static_cast<int64_t>(bytes.size()) > qdb::kMaxSection ||
      !WriteAt(data_size_, bytes))
    throw EQDBFileError(Formatted(qdb::kMsgCannotExtend));
  TIndex e;
  e.position = static_cast<int32_t>(data_size_);
  e.length = static_cast<int32_t>(bytes.size());
  e.flags = qdb::kFlagAdmin;
  data_size_ += static_cast<int64_t>(bytes.size());
  int pos;
  if (admin_.Find(key, &pos)) {
    admin_.Object(pos) = e;
  } else {
    admin_.Add(key, e);
  }
  modified_ = true;
}

bool TQDB::DeleteAdminItem(const TKey& key) {
  NeedFile();
  if (!NeedWritable()) return false;
  int pos;
  if (!admin_.Find(NormalizeKey(key), &pos)) return false;
  admin_.Delete(pos);
  // Places after the deleted one have shifted, so the old selection might mean another item or
  // none.
  admin_current_ = 0;
  modified_ = true;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Edit state

void TQDB::Cancel() {
  inserting_ = false;
  if (!auto_edit_) editing_ = false;
  UpdateBofEof();
}

// Marks the state for the client; ChangeItem and AddItem do not ask for it.
void TQDB::Edit() {
  editing_ = true;
  UpdateBofEof();
}

void TQDB::Insert() {
  inserting_ = true;
  UpdateBofEof();
}

void TQDB::Post() {
  inserting_ = false;
  if (!auto_edit_) editing_ = false;
  UpdateBofEof();
}

// Works out bof_ and eof_ again for the current position and filter; nothing is read from the
// file.
void TQDB::Refresh() {
  UpdateBofEof();
}
