// ACE archives through "unace.dll", loaded at run time. The library writes the members itself,
// so the reader lists first and hands it only members whose names are safe at every step
// (no drive, device, "..", stream or absolute part), to be written under their base names into
// the temporary folder; a member growing past the limit cancels the extraction. Passwords are
// never supplied.
#include <windows.h>

#include <cstring>
#include <memory>

#include "scan/archive/ace_interface.h"
#include "scan/archive/archive_reader.h"
#include "scan/archive/callback_guard.h"
#include "scan/archive/member_names.h"
#include "scan/archive/system_library.h"

namespace tarnex {
namespace archive {
namespace {

// Every part of the stored path must be a name the safe-name rule keeps.
bool SafeEveryPart(const std::string& stored) {
  if (stored.empty() || stored[0] == '/' || stored[0] == '\\') return false;
  size_t start = 0;
  for (;;) {
    const size_t end = stored.find_first_of("/\\", start);
    const std::string part = stored.substr(start, end == std::string::npos ? end : end - start);
    if (SafeMemberName(part) != part) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// The callbacks carry no user pointer: the reader that runs an operation is this thread's.
thread_local class AceReader* g_active = nullptr;

class AceReader : public ArchiveReader {
 public:
  explicit AceReader(LoadedLibrary lib) : lib_(std::move(lib)) {
    init_ = lib_.Get<AceInitDllFn>("ACEInitDll");
    list_ = lib_.Get<AceListFn>("ACEList");
    extract_ = lib_.Get<AceExtractFn>("ACEExtract");
    if (init_ && list_ && extract_) {
      AceInitDllStruc init = {};
      init.GlobalData.MaxArchiveTestBytes = 0x1FFFF;
      init.GlobalData.MaxFileBufSize = 0x2FFFF;
      init.GlobalData.InfoCallbackProc = Ignore;
      init.GlobalData.ErrorCallbackProc = Ignore;
      init.GlobalData.RequestCallbackProc = Request;
      init.GlobalData.StateCallbackProc = State;
      ready_ = init_(&init) == 0;
    }
  }
  bool usable() const { return ready_; }

  bool List(ByteSource& /*source*/, const std::string& path,
            std::vector<MemberInfo>* members) override {
    Run run(this);
    listed_.clear();
    std::string name = path;
    AceListStruc list = {};
    const bool ok = list_(&name[0], &list) == 0;
    guard_.Rethrow();
    *members = listed_;
    return ok;
  }

  int Extract(ByteSource& source, const std::string& path, const std::vector<std::string>& masks,
              ExtractTarget& target, ExtractEvents& events) override {
    std::vector<MemberInfo> members;
    List(source, path, &members);
    std::string files;
    uint64_t total = 0;
    int chosen = 0;
    for (const MemberInfo& m : members) {
      if (!target.Tried()) break;
      if (m.folder || m.encrypted || !MemberSelected(m.name, masks)) continue;
      // The library writes under the stored name: one it cannot be trusted with is not written.
      if (!SafeEveryPart(m.name)) {
        target.NoteShortfall("member " + m.name + " has a name that cannot be written");
        continue;
      }
      if (chosen == target.limits().members) {
        target.NoteShortfall("more than " + std::to_string(chosen) + " members to unpack");
        break;
      }
      files += (files.empty() ? "" : "\r") + m.name;
      total += m.size;
      ++chosen;
    }
    if (chosen == 0) return 0;
    Run run(this);
    target_ = &target;
    events_ = &events;
    total_ = total;
    done_ = 0;
    finished_ = 0;
    std::string name = path, folder = target.folder(), password;
    AceExtractStruc extract = {};
    extract.Files.FileList = &files[0];
    extract.Files.FullMatch = TRUE;
    extract.DestinationDir = &folder[0];
    extract.ExcludePath = TRUE;
    extract.DecryptPassword = &password[0];
    extract_(&name[0], &extract);
    target_ = nullptr;
    events_ = nullptr;
    guard_.Rethrow();
    return finished_;
  }

 private:
  // Marks the reader whose operation the callbacks belong to, for one call.
  struct Run {
    explicit Run(AceReader* r) : previous(g_active) { g_active = r; }
    ~Run() { g_active = previous; }
    AceReader* previous;
  };

  static INT __stdcall Ignore(AceCallbackStruc*) { return kAceReturnOk; }
  static INT __stdcall Request(AceCallbackStruc*) { return kAceReturnCancel; }  // no password
  static INT __stdcall State(AceCallbackStruc* data) {
    AceReader* r = g_active;
    if (!r || !data) return kAceReturnCancel;
    return r->guard_.Run([&] { return r->OnState(*data); }, INT(kAceReturnCancel));
  }

  INT OnState(const AceCallbackStruc& data) {
    const AceFileData* file = data.FileData;
    const std::string member = file && file->SourceFileName ? file->SourceFileName : "";
    if (data.Operation == kAceOperationList) {
      if (data.Code == kAceStateStartFile && file) {
        listed_.push_back({member, file->Size, (file->Flags & kAceFileEncrypted) != 0,
                           (file->Flags & kAceFileDirectory) != 0});
      }
      return kAceReturnOk;
    }
    if (!target_ || cancelled_) return kAceReturnCancel;
    switch (data.Code) {
      case kAceStateStartFile:
        events_->BeginMember(member);
        return cancelled_ ? kAceReturnCancel : kAceReturnOk;
      case kAceStateProgress:
        // The library writes whole members; past that limit the whole extraction stops.
        if (data.ProgressData &&
            data.ProgressData->Addressed > target_->limits().whole_member_bytes) {
          target_->NoteShortfall("member " + member + " is larger than " +
                                 std::to_string(target_->limits().whole_member_bytes) + " bytes");
          return kAceReturnCancel;
        }
        return kAceReturnOk;
      case kAceStateEndFile:
        ++finished_;
        if (file) done_ += file->Size;
        events_->Progress(100, Percent(done_, total_));
        return cancelled_ ? kAceReturnCancel : kAceReturnOk;
      default:
        return kAceReturnOk;
    }
  }

  LoadedLibrary lib_;
  AceInitDllFn init_ = nullptr;
  AceListFn list_ = nullptr;
  AceExtractFn extract_ = nullptr;
  bool ready_ = false;
  std::vector<MemberInfo> listed_;
  ExtractTarget* target_ = nullptr;
  ExtractEvents* events_ = nullptr;
  uint64_t total_ = 0, done_ = 0;
  int finished_ = 0;
  CallbackGuard guard_;
};

}  // namespace

std::unique_ptr<ArchiveReader> MakeAceReader(std::string* why) {
  auto reader = std::make_unique<AceReader>(
      LoadedLibrary::Open("unace.dll", kProgramFolder | kSystemFolder));
  if (!reader->usable()) {
    *why = "ACE archives are not unpacked: unace.dll could not be loaded.";
    return nullptr;
  }
  return reader;
}

}  // namespace archive
}  // namespace tarnex
