#include "zip_writer.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

#include "platform/local_clock.h"
#include "platform/unique.h"
#include "zip_format.h"

namespace support {
namespace {

using namespace zipfmt;

// Offsets are patched with fseek, whose offset is a 32-bit long on Windows: archives stay below
// 2 GB (the support mail could not carry more anyway).
constexpr uint64_t kMaxOffset = 0x7FFFFFFFu;

using File = platform::UniqueFile;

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

bool ReadWholeFile(const std::string& path, std::string* data) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  data->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) data->append(buf, n);
  return !std::ferror(f.get());
}

// Last-write time in the DOS form of the format (local time, 2-second steps).
void DosTime(const std::string& path, uint16_t* time, uint16_t* date) {
  struct stat st {};
  std::time_t t = stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
  std::tm* tm = std::localtime(&t);
  if (!tm || tm->tm_year < 80) {  // the DOS form starts in 1980
    *time = 0;
    *date = (1 << 5) | 1;
    return;
  }
  *time = uint16_t((tm->tm_hour << 11) | (tm->tm_min << 5) | (tm->tm_sec / 2));
  *date = uint16_t(((tm->tm_year - 80) << 9) | ((tm->tm_mon + 1) << 5) | tm->tm_mday);
}

bool LowerEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return false;
  }
  return true;
}

// A second file of the same name (from another folder) is kept as "name (2).ext" rather than
// hiding the first one when the archive is unpacked.
std::string UniqueName(const std::string& name, const std::vector<std::string>& taken) {
  auto is_taken = [&](const std::string& n) {
    for (const std::string& t : taken)
      if (LowerEqual(t, n)) return true;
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

struct Member {
  std::string name;
  uint16_t flags = 0, time = 0, date = 0;
  uint32_t crc = 0, stored = 0, size = 0, offset = 0;
};

class ArchiveWriter {
 public:
  ArchiveWriter(std::FILE* f, const std::string& password, const TZipRandom& random,
                const std::function<void()>& progress, const bool& cancel)
      : f_(f), password_(password), random_(random), progress_(progress), cancel_(cancel) {}

  TZipStatus Add(const std::string& name, const std::string& data, uint16_t time, uint16_t date);
  TZipStatus Finish();

 private:
  bool Write(const std::string& bytes);
  bool Write(const void* p, size_t n);
  uint32_t Tell() const { return pos_; }

  std::FILE* f_;
  const std::string& password_;
  const TZipRandom& random_;
  const std::function<void()>& progress_;
  const bool& cancel_;
  uint64_t pos_ = 0;
  std::vector<Member> members_;
};

bool ArchiveWriter::Write(const void* p, size_t n) {
  if (n && std::fwrite(p, 1, n, f_) != n) return false;
  pos_ += n;
  return true;
}

bool ArchiveWriter::Write(const std::string& bytes) {
  return Write(bytes.data(), bytes.size());
}

TZipStatus ArchiveWriter::Add(const std::string& name, const std::string& data, uint16_t time,
                              uint16_t date) {
  if (data.size() > kMaxOffset || pos_ > kMaxOffset || members_.size() >= kMaxEntries ||
      name.size() > 0xFFFF)
    return TZipStatus::kTooLarge;
  Member m;
  m.name = name;
  m.offset = uint32_t(pos_);
  m.time = time;
  m.date = date;
  m.size = uint32_t(data.size());
  m.crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(0)));
  // crc32 takes at most a uInt at a time.
  for (size_t done = 0; done < data.size();) {
    size_t n = std::min<size_t>(data.size() - done, 1u << 30);
    m.crc = uint32_t(crc32(m.crc, reinterpret_cast<const Bytef*>(data.data() + done), uInt(n)));
    done += n;
  }
  m.flags = kFlagMaximum | (password_.empty() ? 0 : kFlagEncrypted);

  std::string head;
  Put32(&head, kLocalSig);
  Put16(&head, kVersionNeeded);
  Put16(&head, m.flags);
  Put16(&head, kMethodDeflate);
  Put16(&head, m.time);
  Put16(&head, m.date);
  Put32(&head, m.crc);
  Put32(&head, 0);  // stored size, written when known
  Put32(&head, m.size);
  Put16(&head, uint16_t(name.size()));
  Put16(&head, 0);
  head += name;
  if (!Write(head)) return TZipStatus::kCannotCreate;
  uint64_t data_start = pos_;

  std::unique_ptr<ZipCrypto> crypto;
  if (!password_.empty()) {
    crypto = std::make_unique<ZipCrypto>(password_);
    uint8_t header[kEncryptionHeaderSize];
    for (size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i) header[i] = random_();
    // The last header byte lets an unpacker check the password: the CRC's high byte.
    header[kEncryptionHeaderSize - 1] = uint8_t(m.crc >> 24);
    for (uint8_t& b : header) b = crypto->Encrypt(b);
    if (!Write(header, sizeof header)) return TZipStatus::kCannotCreate;
  }

  // Raw deflate (no zlib wrapper), strongest level.
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return TZipStatus::kCompressionFailed;
  std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, deflateEnd);
  unsigned char out[65536];
  size_t fed = 0;
  int rc = Z_OK;
  do {
    if (cancel_) return TZipStatus::kCancelled;
    if (zs.avail_in == 0 && fed < data.size()) {
      size_t n = std::min<size_t>(data.size() - fed, 1u << 20);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
      zs.avail_in = uInt(n);
      fed += n;
    }
    zs.next_out = out;
    zs.avail_out = sizeof out;
    rc = deflate(&zs, fed == data.size() ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) return TZipStatus::kCompressionFailed;
    size_t produced = sizeof out - zs.avail_out;
    if (crypto)
      for (size_t i = 0; i < produced; ++i) out[i] = crypto->Encrypt(out[i]);
    if (!Write(out, produced)) return TZipStatus::kCannotCreate;
    if (progress_) progress_();
  } while (rc != Z_STREAM_END);

  uint64_t stored = pos_ - data_start;
  if (stored > kMaxOffset || pos_ > kMaxOffset) return TZipStatus::kTooLarge;
  m.stored = uint32_t(stored);
  std::string size_field;
  Put32(&size_field, m.stored);
  if (std::fseek(f_, long(m.offset + kOffsetStoredSize), SEEK_SET) != 0 ||
      std::fwrite(size_field.data(), 1, 4, f_) != 4 || std::fseek(f_, 0, SEEK_END) != 0)
    return TZipStatus::kCannotCreate;
  members_.push_back(m);
  return TZipStatus::kOk;
}

TZipStatus ArchiveWriter::Finish() {
  uint64_t dir_start = pos_;
  std::string dir;
  for (const Member& m : members_) {
    Put32(&dir, kCentralSig);
    Put16(&dir, kVersionMadeBy);
    Put16(&dir, kVersionNeeded);
    Put16(&dir, m.flags);
    Put16(&dir, kMethodDeflate);
    Put16(&dir, m.time);
    Put16(&dir, m.date);
    Put32(&dir, m.crc);
    Put32(&dir, m.stored);
    Put32(&dir, m.size);
    Put16(&dir, uint16_t(m.name.size()));
    Put16(&dir, 0);  // extra
    Put16(&dir, 0);  // comment
    Put16(&dir, 0);  // disk
    Put16(&dir, 0);  // internal attributes
    Put32(&dir, kAttrArchive);
    Put32(&dir, m.offset);
    dir += m.name;
  }
  if (dir_start + dir.size() > kMaxOffset) return TZipStatus::kTooLarge;
  std::string end;
  Put32(&end, kEndSig);
  Put16(&end, 0);
  Put16(&end, 0);
  Put16(&end, uint16_t(members_.size()));
  Put16(&end, uint16_t(members_.size()));
  Put32(&end, uint32_t(dir.size()));
  Put32(&end, uint32_t(dir_start));
  Put16(&end, 0);
  if (!Write(dir) || !Write(end) || std::fflush(f_) != 0) return TZipStatus::kCannotCreate;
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

TZipResult TZip::Compress() {
  cancel_ = false;
  skipped_.clear();
  stored_.clear();
  if (archive_.empty()) return {TZipStatus::kNoArchiveName, ""};
  const std::string work = archive_ + ".tmp";
  File f(std::fopen(work.c_str(), "wb"));
  if (!f) return {TZipStatus::kCannotCreate, archive_};
  TZipRandom random = random_ ? random_ : TZipRandom(SystemRandomByte);
  ArchiveWriter writer(f.get(), password_, random, progress_, cancel_);

  auto fail = [&](TZipStatus s, const std::string& detail) {
    f.reset();
    std::remove(work.c_str());
    stored_.clear();
    return TZipResult{s, detail};
  };
  std::vector<std::string> seen_paths;
  std::string data;
  for (const std::string& path : files_) {
    if (progress_) progress_();
    if (cancel_) return fail(TZipStatus::kCancelled, "");
    std::string name = ZipMemberName(path);
    bool again = false;
    for (const std::string& p : seen_paths) again = again || LowerEqual(p, path);
    // The same file listed twice goes in once; a folder or a name without a file is skipped
    // (no recursion into folders).
    if (again) continue;
    struct stat st {};
    if (name.empty() || stat(path.c_str(), &st) != 0 || (st.st_mode & S_IFMT) != S_IFREG ||
        !ReadWholeFile(path, &data)) {
      skipped_.push_back(path);
      continue;
    }
    seen_paths.push_back(path);
    name = UniqueName(name, stored_);
    uint16_t time = 0, date = 0;
    DosTime(path, &time, &date);
    TZipStatus s = writer.Add(name, data, time, date);
    if (s != TZipStatus::kOk) return fail(s, path);
    stored_.push_back(name);
  }
  TZipStatus s = writer.Finish();
  if (s != TZipStatus::kOk) return fail(s, archive_);
  f.reset();
  std::remove(archive_.c_str());
  if (std::rename(work.c_str(), archive_.c_str()) != 0) {
    std::remove(work.c_str());
    stored_.clear();
    return {TZipStatus::kCannotCreate, archive_};
  }
  return {};
}

}  // namespace support
