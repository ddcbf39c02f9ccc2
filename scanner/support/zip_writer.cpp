#include "zip_writer.h"

#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

#include "platform/ascii.h"
#include "platform/file_read.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "platform/local_clock.h"
#include "platform/unique.h"
#include "scan/archive/archive_format.h"
#include "scan/archive/zip_format.h"

namespace support {
namespace {

using namespace tarnex::archive;

using File = platform::UniqueFile;
constexpr size_t kChunk = 65536;

// The traditional ZIP encryption: three keys stirred by every plain byte.
class ZipCrypto {
 public:
  explicit ZipCrypto(const std::string& password) {
    for (unsigned char c : password) Update(c);
  }
  uint8_t Encrypt(uint8_t plain) {
    // Unsigned arithmetic: the product of two 16-bit values passes the range of int.
    uint32_t t = (keys_[2] | 2) & 0xFFFFu;
    auto out = uint8_t(plain ^ uint8_t((t * (t ^ 1)) >> 8));
    Update(plain);
    return out;
  }

 private:
  void Update(uint8_t c) {
    keys_[0] = Crc(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = Crc(keys_[2], uint8_t(keys_[1] >> 24));
  }
  static uint32_t Crc(uint32_t crc, uint8_t c) {
    static const z_crc_t* table = get_crc_table();
    return table[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// A second file of the same name (from another folder) is kept as "name (2).ext" rather than
// hiding the first one when the archive is unpacked.
std::string UniqueName(const std::string& name, const std::vector<std::string>& taken) {
  auto is_taken = [&](const std::string& n) {
    for (const std::string& t : taken)
      if (platform::AsciiEqualNoCase(t, n)) return true;
    return false;
  };
  if (!is_taken(name)) return name;
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = stem.size() == name.size() ? "" : name.substr(stem.size());
  for (int i = 2;; ++i) {
    std::string n = stem + " (" + std::to_string(i) + ")" + ext;
    if (!is_taken(n)) return n;
  }
}

uint32_t Crc32(uint32_t crc, const void* p, size_t n) {
  return uint32_t(crc32(crc, static_cast<const Bytef*>(p), uInt(n)));
}

// The Unicode path field for a name outside ASCII; empty for a plain name.
std::string UnicodePathExtra(const std::string& name) {
  bool plain = true;
  for (unsigned char c : name) plain = plain && c < 0x80;
  if (plain) return "";
  std::string utf8 = platform::AnsiToUtf8(name);
  std::string extra;
  Put16(extra, kZipExtraUnicodePath);
  Put16(extra, uint16_t(1 + 4 + utf8.size()));
  extra.push_back(1);
  Put32(extra, Crc32(0, name.data(), name.size()));
  return extra + utf8;
}

struct Member {
  std::string name, extra;
  uint16_t flags = 0, time = 0, date = 0;
  uint32_t crc = 0, stored = 0, size = 0, offset = 0;
};

// A file chosen for the archive, as it was when Compress began.
struct Source {
  std::string path;
  platform::OpenFileFacts facts;
};

enum class AddOutcome {
  kDone,
  kOpenFailed,  // nothing written: the file is left out
  kReadFailed,  // failed or changed in the middle: the archive holds part of it
  kFailed,
};

class ArchiveWriter {
 public:
  ArchiveWriter(std::FILE* f, const std::string& password, const TZipRandom& random,
                const TZipProgress& progress, const bool& cancel, uint64_t total)
      : f_(f),
        password_(password),
        random_(random),
        progress_(progress),
        cancel_(cancel),
        total_(total),
        in_(kChunk),
        out_(kChunk) {}

  // Streams one file into the archive.
  AddOutcome Add(const std::string& name, const Source& source, TZipStatus* status);
  TZipStatus Finish();

 private:
  bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
  bool Write(const void* p, size_t n) {
    if (n && std::fwrite(p, 1, n, f_) != n) return false;
    pos_ += n;
    return true;
  }
  std::string LocalHeader(const Member& m) const;
  // The CRC of the whole file, read once before it is compressed; false when it cannot be read.
  bool CrcOf(const std::string& path, uint32_t* crc);

  std::FILE* f_;
  const std::string& password_;
  const TZipRandom& random_;
  const TZipProgress& progress_;
  const bool& cancel_;
  const uint64_t total_;
  uint64_t pos_ = 0, done_ = 0;
  std::vector<unsigned char> in_, out_;
  std::vector<Member> members_;
};

// The fields a local header and a central entry share, from "version needed" to the extra
// field's length.
void PutSharedFields(std::string& out, const Member& m) {
  Put16(out, kZipVersionNeeded);
  Put16(out, m.flags);
  Put16(out, kZipMethodDeflate);
  Put16(out, m.time);
  Put16(out, m.date);
  Put32(out, m.crc);
  Put32(out, m.stored);
  Put32(out, m.size);
  Put16(out, uint16_t(m.name.size()));
  Put16(out, uint16_t(m.extra.size()));
}

std::string ArchiveWriter::LocalHeader(const Member& m) const {
  std::string head;
  Put32(head, kZipLocalSig);
  PutSharedFields(head, m);
  return head + m.name + m.extra;
}

bool ArchiveWriter::CrcOf(const std::string& path, uint32_t* crc) {
  platform::ErrorCode error = 0;
  platform::SharedReadFile file = platform::SharedReadFile::Open(path, &error);
  if (!file.is_open()) return false;
  *crc = Crc32(0, nullptr, 0);
  for (;;) {
    if (cancel_) return true;  // seen by the caller
    long n = file.ReadUpTo(in_.data(), in_.size(), &error);
    if (n < 0) return false;
    *crc = Crc32(*crc, in_.data(), size_t(n));
    if (progress_) progress_(done_, total_ > done_ ? total_ : done_);
    if (size_t(n) < in_.size()) return true;
  }
}

AddOutcome ArchiveWriter::Add(const std::string& name, const Source& source, TZipStatus* status) {
  auto fail = [&](TZipStatus s) {
    *status = s;
    return AddOutcome::kFailed;
  };
  if (pos_ > kZipMaxSize || members_.size() >= kZipMaxEntries || name.size() > 0xFFFF)
    return fail(TZipStatus::kTooLarge);
  Member m;
  m.name = name;
  m.extra = UnicodePathExtra(name);
  m.offset = uint32_t(pos_);
  m.time = source.facts.dos_time;
  m.date = source.facts.dos_date;
  m.flags = kZipFlagMaximum | (password_.empty() ? 0 : kZipFlagEncrypted);

  uint32_t expected_crc = 0;
  if (!password_.empty() && !CrcOf(source.path, &expected_crc)) return AddOutcome::kOpenFailed;
  if (cancel_) return fail(TZipStatus::kCancelled);
  platform::ErrorCode error = 0;
  platform::SharedReadFile file = platform::SharedReadFile::Open(source.path, &error);
  if (!file.is_open()) return AddOutcome::kOpenFailed;

  // The header is written again with the CRC and sizes once the data is out.
  std::fpos_t header_at;
  if (std::fgetpos(f_, &header_at) != 0 || !Write(LocalHeader(m)))
    return fail(TZipStatus::kCannotCreate);
  const uint64_t data_start = pos_;

  std::unique_ptr<ZipCrypto> crypto;
  if (!password_.empty()) {
    crypto = std::make_unique<ZipCrypto>(password_);
    uint8_t header[kZipEncryptionHeaderSize];
    for (size_t i = 0; i + 1 < kZipEncryptionHeaderSize; ++i) header[i] = random_();
    header[kZipEncryptionHeaderSize - 1] = uint8_t(expected_crc >> 24);
    for (uint8_t& b : header) b = crypto->Encrypt(b);
    if (!Write(header, sizeof header)) return fail(TZipStatus::kCannotCreate);
  }

  // Raw deflate (no zlib wrapper), strongest level.
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail(TZipStatus::kCompressionFailed);
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, deflateEnd);
  uint64_t size = 0;
  uint32_t crc = Crc32(0, nullptr, 0);
  bool at_end = false;
  int rc = Z_OK;
  do {
    if (cancel_) return fail(TZipStatus::kCancelled);
    if (zs.avail_in == 0 && !at_end) {
      long n = file.ReadUpTo(in_.data(), in_.size(), &error);
      if (n < 0) return AddOutcome::kReadFailed;
      at_end = size_t(n) < in_.size();
      size += uint64_t(n);
      done_ += uint64_t(n);
      // The file grew past what the format holds since it was looked at.
      if (size > kZipMaxSize) return fail(TZipStatus::kTooLarge);
      crc = Crc32(crc, in_.data(), size_t(n));
      zs.next_in = in_.data();
      zs.avail_in = uInt(n);
      if (progress_) progress_(done_, total_ > done_ ? total_ : done_);
      if (cancel_) return fail(TZipStatus::kCancelled);
    }
    zs.next_out = out_.data();
    zs.avail_out = uInt(out_.size());
    rc = deflate(&zs, at_end ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) return fail(TZipStatus::kCompressionFailed);
    size_t produced = out_.size() - zs.avail_out;
    if (crypto)
      for (size_t i = 0; i < produced; ++i) out_[i] = crypto->Encrypt(out_[i]);
    if (!Write(out_.data(), produced)) return fail(TZipStatus::kCannotCreate);
    if (pos_ - data_start > kZipMaxSize) return fail(TZipStatus::kTooLarge);
  } while (rc != Z_STREAM_END);
  // A file that changed between its two readings would not open with the password.
  if (crypto && crc != expected_crc) return AddOutcome::kReadFailed;

  m.crc = crc;
  m.stored = uint32_t(pos_ - data_start);
  m.size = uint32_t(size);
  const std::string head = LocalHeader(m);
  if (std::fsetpos(f_, &header_at) != 0 || std::fwrite(head.data(), 1, head.size(), f_) != head.size() ||
      std::fseek(f_, 0, SEEK_END) != 0)
    return fail(TZipStatus::kCannotCreate);
  members_.push_back(std::move(m));
  return AddOutcome::kDone;
}

TZipStatus ArchiveWriter::Finish() {
  const uint64_t dir_start = pos_;
  if (dir_start > kZipMaxSize) return TZipStatus::kTooLarge;
  std::string entry;
  for (const Member& m : members_) {
    entry.clear();
    Put32(entry, kZipCentralSig);
    Put16(entry, kZipVersionMadeBy);
    PutSharedFields(entry, m);
    Put16(entry, 0);  // comment
    Put16(entry, 0);  // disk
    Put16(entry, 0);  // internal attributes
    Put32(entry, kZipAttrArchive);
    Put32(entry, m.offset);
    entry += m.name + m.extra;
    if (!Write(entry)) return TZipStatus::kCannotCreate;
  }
  if (pos_ - dir_start > kZipMaxSize) return TZipStatus::kTooLarge;
  std::string end;
  Put32(end, kZipEndSig);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, uint16_t(members_.size()));
  Put16(end, uint16_t(members_.size()));
  Put32(end, uint32_t(pos_ - dir_start));
  Put32(end, uint32_t(dir_start));
  Put16(end, 0);
  if (!Write(end) || std::fflush(f_) != 0) return TZipStatus::kCannotCreate;
  return TZipStatus::kOk;
}

uint8_t SystemRandomByte() {
  static std::mt19937 gen(platform::SeedValue() ^ uint32_t(std::time(nullptr)));
  return uint8_t(gen() >> 24);
}

}  // namespace

std::string ZipMemberName(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ZipFailureText(const TZipResult& r) {
  switch (r.status) {
    case TZipStatus::kOk:
    case TZipStatus::kCancelled:
      return "";
    case TZipStatus::kNoArchiveName:
      return "No archive name was given.";
    case TZipStatus::kCannotCreate:
      return "I could not write the archive " + r.detail +
             ".  Please check that the disk has room and try again.";
    case TZipStatus::kTooLarge:
      return "The archive would be too large with " + r.detail +
             ".  A ZIP archive holds files of up to 4 GB and 65,534 files in all.";
    case TZipStatus::kCompressionFailed:
      return "The files could not be compressed.";
  }
  return "";
}

TZipResult TZip::Compress() {
  cancel_ = false;
  skipped_.clear();
  unreadable_.clear();
  stored_.clear();
  if (archive_.empty()) return {TZipStatus::kNoArchiveName, ""};

  // Which files go in, and how many bytes they hold, before anything is written.
  std::vector<Source> sources;
  uint64_t total = 0;
  for (const std::string& path : files_) {
    if (progress_) progress_(0, 0);
    if (cancel_) return {TZipStatus::kCancelled, ""};
    bool again = false;
    for (const Source& s : sources) again = again || platform::AsciiEqualNoCase(s.path, path);
    for (const std::string& s : skipped_) again = again || platform::AsciiEqualNoCase(s, path);
    for (const std::string& s : unreadable_) again = again || platform::AsciiEqualNoCase(s, path);
    // The same file listed twice goes in once.
    if (again) continue;
    platform::ErrorCode error = 0;
    platform::SharedReadFile file;
    if (!ZipMemberName(path).empty()) file = platform::SharedReadFile::Open(path, &error);
    Source s{path, {}};
    if (!file.is_open()) {
      // A folder or a name without a file is skipped (no recursion into folders).
      bool there = !ZipMemberName(path).empty() && !platform::IsMissingFileError(error) &&
                   !platform::DirectoryExists(path);
      (there ? unreadable_ : skipped_).push_back(path);
      continue;
    }
    if (!file.Query(&s.facts, &error)) {
      unreadable_.push_back(path);
      continue;
    }
    if (s.facts.directory) {
      skipped_.push_back(path);
      continue;
    }
    if (s.facts.size > kZipMaxSize) return {TZipStatus::kTooLarge, path};
    total += s.facts.size;
    sources.push_back(std::move(s));
  }
  if (sources.size() > kZipMaxEntries) return {TZipStatus::kTooLarge, sources[kZipMaxEntries].path};

  const std::string work = archive_ + ".tmp";
  TZipRandom random = random_ ? random_ : TZipRandom(SystemRandomByte);
  // A file that fails in the middle of its data (or changes between the two readings of an
  // encrypted one) leaves part of it in the archive: the archive is written again without it
  // (at most once per file).
  for (;;) {
    File f(platform::OpenFile(work, "wb", false));
    if (!f) return {TZipStatus::kCannotCreate, archive_};
    auto fail = [&](TZipStatus s, const std::string& detail) {
      f.reset();
      platform::RemoveFile(work);
      stored_.clear();
      return TZipResult{s, detail};
    };
    ArchiveWriter writer(f.get(), password_, random, progress_, cancel_, total);
    stored_.clear();
    bool again = false;
    for (size_t i = 0; i < sources.size() && !again; ++i) {
      const Source& s = sources[i];
      if (cancel_) return fail(TZipStatus::kCancelled, "");
      std::string name = UniqueName(ZipMemberName(s.path), stored_);
      TZipStatus status = TZipStatus::kOk;
      switch (writer.Add(name, s, &status)) {
        case AddOutcome::kDone:
          stored_.push_back(name);
          break;
        case AddOutcome::kOpenFailed:
          unreadable_.push_back(s.path);
          sources.erase(sources.begin() + long(i--));
          break;
        case AddOutcome::kReadFailed:
          unreadable_.push_back(s.path);
          sources.erase(sources.begin() + long(i));
          again = true;
          break;
        case AddOutcome::kFailed:
          return fail(status, status == TZipStatus::kCannotCreate ? archive_ : s.path);
      }
    }
    if (again) continue;
    TZipStatus s = writer.Finish();
    if (s != TZipStatus::kOk) return fail(s, archive_);
    // Flushed and closed before it takes the place of any earlier archive, in one step.
    if (!platform::CloseFile(f.release()) || !platform::RenameOver(work, archive_)) {
      platform::RemoveFile(work);
      stored_.clear();
      return {TZipStatus::kCannotCreate, archive_};
    }
    return {};
  }
}

}  // namespace support
