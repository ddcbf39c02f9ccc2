// RAR archives through "unrar.dll", loaded at run time through its published interface. The
// library only decodes: every member is "tested" and its data arrives through the callback,
// which writes it through ExtractTarget like any other reader, so names and limits are ours.
// Passwords are never supplied and only the first volume is read.
#include <windows.h>

#include <cstring>
#include <memory>

#include "scan/archive/archive_reader.h"
#include "scan/archive/callback_guard.h"
#include "scan/archive/member_names.h"
#include "scan/archive/system_library.h"

namespace tarnex {
namespace archive {
namespace {

// The library's structures, byte-packed as it declares them.
#pragma pack(push, 1)
struct RarOpenData {
  char* ArcName;
  wchar_t* ArcNameW;
  unsigned int OpenMode;
  unsigned int OpenResult;
  char* CmtBuf;
  unsigned int CmtBufSize;
  unsigned int CmtSize;
  unsigned int CmtState;
  unsigned int Flags;
  int(CALLBACK* Callback)(UINT msg, LPARAM user, LPARAM p1, LPARAM p2);
  LPARAM UserData;
  unsigned int OpFlags;
  wchar_t* CmtBufW;
  unsigned int Reserved[25];
};
struct RarHeader {
  char ArcName[1024];
  wchar_t ArcNameW[1024];
  char FileName[1024];
  wchar_t FileNameW[1024];
  unsigned int Flags;
  unsigned int PackSize;
  unsigned int PackSizeHigh;
  unsigned int UnpSize;
  unsigned int UnpSizeHigh;
  unsigned int HostOS;
  unsigned int FileCRC;
  unsigned int FileTime;
  unsigned int UnpVer;
  unsigned int Method;
  unsigned int FileAttr;
  char* CmtBuf;
  unsigned int CmtBufSize;
  unsigned int CmtSize;
  unsigned int CmtState;
  unsigned int DictSize;
  unsigned int HashType;
  char Hash[32];
  unsigned int RedirType;
  wchar_t* RedirName;
  unsigned int RedirNameSize;
  unsigned int DirTarget;
  unsigned int MtimeLow, MtimeHigh, CtimeLow, CtimeHigh, AtimeLow, AtimeHigh;
  unsigned int Reserved[988];
};
#pragma pack(pop)

constexpr unsigned kOpenExtract = 1;
constexpr int kSkip = 0, kTest = 1;
constexpr int kEndArchive = 10;
constexpr unsigned kSplitBefore = 0x01, kEncrypted = 0x04, kDirectory = 0x20;
enum : UINT { kChangeVolume, kProcessData, kNeedPassword, kChangeVolumeW, kNeedPasswordW };

using OpenFn = HANDLE(PASCAL*)(RarOpenData*);
using CloseFn = int(PASCAL*)(HANDLE);
using ReadHeaderFn = int(PASCAL*)(HANDLE, RarHeader*);
using ProcessFn = int(PASCAL*)(HANDLE, int, char*, char*);

// The member's name in the system's code page: from the library's wide name where it gives one
// (its own narrow name loses what the OEM code page cannot hold), "?" for what the system's code
// page cannot hold either. The name only selects the member and shows it; the file it is written
// to is named by ExtractTarget.
std::string MemberName(const RarHeader& h) {
  const size_t wide = wcsnlen(h.FileNameW, 1024);
  if (wide > 0) {
    char name[4096];
    const int n = WideCharToMultiByte(CP_ACP, 0, h.FileNameW, static_cast<int>(wide), name,
                                      sizeof name, "?", nullptr);
    if (n > 0) return std::string(name, static_cast<size_t>(n));
  }
  return std::string(h.FileName, strnlen(h.FileName, 1024));
}

class RarReader : public ArchiveReader {
 public:
  explicit RarReader(LoadedLibrary lib) : lib_(std::move(lib)) {
    open_ = lib_.Get<OpenFn>("RAROpenArchiveEx");
    close_ = lib_.Get<CloseFn>("RARCloseArchive");
    read_header_ = lib_.Get<ReadHeaderFn>("RARReadHeaderEx");
    process_ = lib_.Get<ProcessFn>("RARProcessFile");
  }
  bool usable() const { return open_ && close_ && read_header_ && process_; }

  bool List(ByteSource& source, const std::string& path,
            std::vector<MemberInfo>* members) override {
    return Walk(path, source.Size(), nullptr, nullptr, nullptr, members);
  }

  int Extract(ByteSource& source, const std::string& path,
              const std::vector<std::string>& masks, ExtractTarget& target,
              ExtractEvents& events) override {
    const int before = target.unpacked();
    Walk(path, source.Size(), &masks, &target, &events, nullptr);
    return target.unpacked() - before;
  }

 private:
  static int CALLBACK Callback(UINT msg, LPARAM user, LPARAM p1, LPARAM p2) {
    RarReader& r = *reinterpret_cast<RarReader*>(user);
    return r.guard_.Run([&] { return r.OnCallback(msg, p1, p2); }, -1);
  }

  int OnCallback(UINT msg, LPARAM p1, LPARAM p2) {
    RarReader& r = *this;
    switch (msg) {
      case kProcessData:
        if (r.cancelled_ || !r.current_) return -1;
        // Past the member's limit the data is decoded but dropped: stopping the library inside
        // a member loses the members after it. Only an archive that decodes to far more than
        // the scan writes at most is stopped for good.
        r.current_->Write(reinterpret_cast<const void*>(p1), static_cast<size_t>(p2));
        r.decoded_ += static_cast<uint64_t>(p2);
        return r.decoded_ > r.decode_limit_ ? -1 : 1;
      case kChangeVolume:
      case kChangeVolumeW:
      case kNeedPassword:
      case kNeedPasswordW:
      default:
        return -1;  // no next volume, no password
    }
  }

  bool Walk(const std::string& path, uint64_t total, const std::vector<std::string>* masks,
            ExtractTarget* target, ExtractEvents* events, std::vector<MemberInfo>* list) {
    RarOpenData open = {};
    std::string name = path;
    open.ArcName = &name[0];
    open.OpenMode = kOpenExtract;
    open.Callback = Callback;
    open.UserData = reinterpret_cast<LPARAM>(this);
    HANDLE h = open_(&open);
    if (!h || open.OpenResult != 0) {
      if (h) close_(h);
      return false;
    }
    auto header = std::make_unique<RarHeader>();
    uint64_t packed = 0;
    decoded_ = 0;
    decode_limit_ = target ? 4 * target->limits().archive_bytes : 0;
    // Each round consumes one header; a sane cap guards against a library that loops.
    for (int round = 0; round < 1000000 && !cancelled_ && !guard_.failed(); ++round) {
      std::memset(header.get(), 0, sizeof(RarHeader));
      const int r = read_header_(h, header.get());
      if (r != 0) break;  // the end, or damage
      if (target && !target->Tried()) break;
      // Every 100 headers the scan hears of it, whether the members are written or skipped.
      if (events && round % 100 == 99) {
        events->Progress(0, Percent(packed, total));
        if (cancelled_) break;
      }
      const std::string member = MemberName(*header);
      const uint64_t size = (static_cast<uint64_t>(header->UnpSizeHigh) << 32) | header->UnpSize;
      const bool usable = (header->Flags & (kSplitBefore | kEncrypted | kDirectory)) == 0;
      if (list) {
        list->push_back({member, size, (header->Flags & kEncrypted) != 0,
                         (header->Flags & kDirectory) != 0});
      }
      const bool selected = !list && (header->Flags & kDirectory) == 0 &&
                            MemberSelected(member, *masks);
      if (selected && (header->Flags & (kSplitBefore | kEncrypted)) == 0 && target->full()) {
        // Past the archive's caps: the rest is not looked at (full() noted why).
        break;
      }
      if (selected && (header->Flags & kSplitBefore) != 0)
        target->NoteShortfall("member " + member + " begins in an earlier volume");
      if (list || !usable || !selected) {
        if (process_(h, kSkip, nullptr, nullptr) != 0) break;
        continue;
      }
      events->BeginMember(member);
      if (cancelled_) break;
      current_ = target->Create(member);
      if (!current_) {
        if (process_(h, kSkip, nullptr, nullptr) != 0) break;
        continue;
      }
      // A member cut at the limit ends its test with an error; the next header read tells
      // whether the archive goes on.
      process_(h, kTest, nullptr, nullptr);
      current_->Finish();
      current_.reset();
      packed += (static_cast<uint64_t>(header->PackSizeHigh) << 32) | header->PackSize;
      events->Progress(100, Percent(packed, total));
      if (decoded_ > decode_limit_) {
        target->NoteShortfall("more than " + std::to_string(decode_limit_ >> 20) +
                              " MB to decode");
        break;
      }
    }
    close_(h);
    if (current_) {
      current_->Finish();
      current_.reset();
    }
    guard_.Rethrow();
    return true;
  }

  LoadedLibrary lib_;
  OpenFn open_ = nullptr;
  CloseFn close_ = nullptr;
  ReadHeaderFn read_header_ = nullptr;
  ProcessFn process_ = nullptr;
  std::unique_ptr<MemberOutput> current_;
  uint64_t decoded_ = 0;
  uint64_t decode_limit_ = 0;
  CallbackGuard guard_;
};

}  // namespace

std::unique_ptr<ArchiveReader> MakeRarReader(std::string* why) {
  auto reader = std::make_unique<RarReader>(
      LoadedLibrary::Open("unrar.dll", kProgramFolder | kSystemFolder));
  if (!reader->usable()) {
    *why = "RAR archives are not unpacked: unrar.dll could not be loaded.";
    return nullptr;
  }
  return reader;
}

}  // namespace archive
}  // namespace tarnex
