// Cabinets through the system's cabinet.dll (FDI), loaded at run time. Only the first volume
// of a set is unpacked: the request for the next cabinet is refused.
#include <windows.h>
#include <fcntl.h>
#include <fdi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "scan/archive/archive_reader.h"
#include "scan/archive/callback_guard.h"
#include "scan/archive/member_names.h"
#include "scan/archive/system_library.h"

namespace tarnex {
namespace archive {
namespace {

using FdiCreateFn = HFDI(DIAMONDAPI*)(PFNALLOC, PFNFREE, PFNOPEN, PFNREAD, PFNWRITE, PFNCLOSE,
                                      PFNSEEK, int, PERF);
using FdiIsCabinetFn = BOOL(DIAMONDAPI*)(HFDI, INT_PTR, PFDICABINETINFO);
using FdiCopyFn = BOOL(DIAMONDAPI*)(HFDI, char*, char*, int, PFNFDINOTIFY, PFNFDIDECRYPT, void*);
using FdiDestroyFn = BOOL(DIAMONDAPI*)(HFDI);

// What an FDI file handle stands for: the cabinet opened for reading (by FDI, by name), or a
// member being written (handed to FDI by the copy notification).
struct FdiFile {
  std::unique_ptr<ByteSource> source;
  uint64_t pos = 0;
  std::unique_ptr<MemberOutput> out;
};

FdiFile* AsFile(INT_PTR h) { return reinterpret_cast<FdiFile*>(h); }

// The members open for writing during one FDICopy: whatever FDI leaves open when it gives up is
// closed afterwards, so the temporary folder can always be emptied.
thread_local std::set<FdiFile*>* g_outputs = nullptr;
// The boundary of the callbacks during one FDI call (see callback_guard.h).
thread_local CallbackGuard* g_guard = nullptr;

template <typename F, typename R>
R Guarded(F&& work, R stop) noexcept {
  return g_guard ? g_guard->Run(std::forward<F>(work), stop) : stop;
}

FNALLOC(Alloc) { return std::malloc(cb); }
FNFREE(Free) { std::free(pv); }
FNOPEN(Open) {
  return Guarded(
      [&]() -> INT_PTR {
        // FDI opens only the cabinet, and only to read it.
        if ((oflag & (_O_WRONLY | _O_RDWR | _O_CREAT)) != 0) return -1;
        auto f = std::make_unique<FdiFile>();
        f->source = OpenFileSource(pszFile);
        if (!f->source) return -1;
        return reinterpret_cast<INT_PTR>(f.release());
      },
      INT_PTR(-1));
}
FNREAD(Read) {
  return Guarded(
      [&]() -> UINT {
        FdiFile* f = AsFile(hf);
        if (!f->source) return static_cast<UINT>(-1);
        const size_t got = f->source->ReadAt(f->pos, pv, cb);
        f->pos += got;
        return static_cast<UINT>(got);
      },
      static_cast<UINT>(-1));
}
FNWRITE(Write) {
  return Guarded(
      [&]() -> UINT {
        FdiFile* f = AsFile(hf);
        // Past a limit the bytes are dropped but the copy goes on, so later members still come.
        if (f->out) f->out->Write(pv, cb);
        return cb;
      },
      static_cast<UINT>(-1));
}
FNCLOSE(Close) {
  if (g_outputs) g_outputs->erase(AsFile(hf));
  Guarded([&] { return (delete AsFile(hf), 0); }, 0);
  return 0;
}
FNSEEK(Seek) {
  return Guarded(
      [&]() -> long {
        FdiFile* f = AsFile(hf);
        if (!f->source) return -1;
        int64_t base = 0;
        if (seektype == SEEK_CUR) base = static_cast<int64_t>(f->pos);
        if (seektype == SEEK_END) base = static_cast<int64_t>(f->source->Size());
        const int64_t to = base + dist;
        if (to < 0 || to > 0x7FFFFFFF) return -1;
        f->pos = static_cast<uint64_t>(to);
        return static_cast<long>(to);
      },
      -1L);
}

// A member name flagged as UTF-8 is turned into the system's code page ("?" for what it cannot
// hold); others are in it already.
std::string MemberName(const char* stored, USHORT attribs) {
  if (!stored) return "";
  if ((attribs & _A_NAME_IS_UTF) == 0) return stored;
  wchar_t wide[1024];
  const int w = MultiByteToWideChar(CP_UTF8, 0, stored, -1, wide, 1024);
  char name[4096];
  const int n = w > 0 ? WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, "?", nullptr)
                      : 0;
  return n > 0 ? std::string(name) : std::string(stored);
}

class CabReader : public ArchiveReader {
 public:
  explicit CabReader(LoadedLibrary lib) : lib_(std::move(lib)) {
    create_ = lib_.Get<FdiCreateFn>("FDICreate");
    is_cabinet_ = lib_.Get<FdiIsCabinetFn>("FDIIsCabinet");
    copy_ = lib_.Get<FdiCopyFn>("FDICopy");
    destroy_ = lib_.Get<FdiDestroyFn>("FDIDestroy");
  }
  bool usable() const { return create_ && is_cabinet_ && copy_ && destroy_; }

  bool List(ByteSource& source, const std::string& path,
            std::vector<MemberInfo>* members) override {
    return Run(source, path, nullptr, nullptr, nullptr, members);
  }

  int Extract(ByteSource& source, const std::string& path, const std::vector<std::string>& masks,
              ExtractTarget& target, ExtractEvents& events) override {
    const int before = target.unpacked();
    Run(source, path, &masks, &target, &events, nullptr);
    return target.unpacked() - before;
  }

 private:
  struct Copy {
    CabReader* reader;
    const std::vector<std::string>* masks;
    ExtractTarget* target;
    ExtractEvents* events;
    std::vector<MemberInfo>* list;
    int total = 0;
    int seen = 0;
    int folders = 0;
  };

  static FNFDINOTIFY(Notify) {
    return Guarded([&] { return OnNotify(fdint, pfdin); }, INT_PTR(-1));
  }

  static INT_PTR OnNotify(FDINOTIFICATIONTYPE fdint, PFDINOTIFICATION pfdin) {
    Copy& c = *static_cast<Copy*>(pfdin->pv);
    switch (fdint) {
      case fdintCOPY_FILE: {
        if (c.reader->cancelled_) return -1;
        ++c.seen;
        const std::string name = MemberName(pfdin->psz1, pfdin->attribs);
        if (c.list) {
          MemberInfo info;
          info.name = name;
          info.size = static_cast<uint64_t>(pfdin->cb);
          c.list->push_back(info);
          return 0;
        }
        // Past a cap the rest is skipped, not aborted (FDI is not safe to abort at every
        // state); a cabinet holds at most 65535 members, so the work stays bounded.
        if (!c.target->Tried()) return 0;
        // Every 100 members the scan hears of it, whether they are written or skipped.
        if (c.seen % 100 == 0) {
          c.events->Progress(0, Percent(static_cast<uint64_t>(c.seen), c.total));
          if (c.reader->cancelled_) return -1;
        }
        if (!MemberSelected(name, *c.masks)) return 0;
        // A member said to lie in a folder the cabinet does not have is not asked for: some
        // FDI builds read through a null folder for it.
        if (pfdin->iFolder >= c.folders) {
          c.target->NoteShortfall("member " + name + " lies in a folder the cabinet does not have");
          return 0;
        }
        if (c.target->full()) return 0;  // the caps say why
        c.events->BeginMember(name);
        if (c.reader->cancelled_) return -1;
        std::unique_ptr<MemberOutput> out = c.target->Create(name);
        if (!out) return 0;
        auto f = std::make_unique<FdiFile>();
        f->out = std::move(out);
        if (g_outputs) g_outputs->insert(f.get());
        return reinterpret_cast<INT_PTR>(f.release());
      }
      case fdintCLOSE_FILE_INFO: {
        if (g_outputs) g_outputs->erase(AsFile(pfdin->hf));
        std::unique_ptr<FdiFile> f(AsFile(pfdin->hf));
        if (f->out) f->out->Finish();
        f.reset();
        c.events->Progress(100, Percent(static_cast<uint64_t>(c.seen), c.total));
        return c.reader->cancelled_ ? -1 : TRUE;
      }
      case fdintNEXT_CABINET:
        return -1;  // only the first volume
      default:
        return 0;
    }
  }

  bool Run(ByteSource& source, const std::string& path, const std::vector<std::string>* masks,
           ExtractTarget* target, ExtractEvents* events, std::vector<MemberInfo>* list) {
    CallbackGuard guard;
    struct Active {
      explicit Active(CallbackGuard* g) : previous(g_guard) { g_guard = g; }
      ~Active() { g_guard = previous; }
      CallbackGuard* previous;
    } active(&guard);
    ERF erf = {};
    HFDI fdi = create_(Alloc, Free, Open, Read, Write, Close, Seek, cpuUNKNOWN, &erf);
    if (!fdi) return false;
    Copy c{this, masks, target, events, list};
    // FDIIsCabinet reads the header through a handle of ours on the caller's source.
    struct Borrowed : ByteSource {
      ByteSource& s;
      explicit Borrowed(ByteSource& src) : s(src) {}
      uint64_t Size() const override { return s.Size(); }
      size_t ReadAt(uint64_t o, void* b, size_t n) override { return s.ReadAt(o, b, n); }
    };
    FdiFile probe;
    probe.source = std::make_unique<Borrowed>(source);
    FDICABINETINFO info = {};
    bool ok = is_cabinet_(fdi, reinterpret_cast<INT_PTR>(&probe), &info) != FALSE;
    c.total = info.cFiles;
    c.folders = info.cFolders;
    if (ok) {
      // FDICopy opens the cabinet itself, by folder and name.
      const size_t cut = path.find_last_of("\\/:") + 1;
      std::string name = path.substr(cut), folder = path.substr(0, cut);
      std::set<FdiFile*> outputs;
      g_outputs = &outputs;
      ok = copy_(fdi, &name[0], &folder[0], 0, Notify, nullptr, &c) != FALSE;
      g_outputs = nullptr;
      for (FdiFile* f : outputs) delete f;
    }
    destroy_(fdi);
    guard.Rethrow();
    return ok;
  }

  LoadedLibrary lib_;
  FdiCreateFn create_ = nullptr;
  FdiIsCabinetFn is_cabinet_ = nullptr;
  FdiCopyFn copy_ = nullptr;
  FdiDestroyFn destroy_ = nullptr;
};

}  // namespace

std::unique_ptr<ArchiveReader> MakeCabReader(std::string* why) {
  auto reader = std::make_unique<CabReader>(LoadedLibrary::Open("cabinet.dll", kSystemFolder));
  if (!reader->usable()) {
    *why = "Cabinet archives are not unpacked: cabinet.dll could not be loaded.";
    return nullptr;
  }
  return reader;
}

}  // namespace archive
}  // namespace tarnex
