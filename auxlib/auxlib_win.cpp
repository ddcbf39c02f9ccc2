// auxlib.dll's exports: the boundary where file access happens and where every failure,
// including an exhausted heap, becomes a Windows error code.
#include <windows.h>

#include <new>
#include <string>

#include "auxlib.h"
#include "line_file.h"

// auxlib.h declares this type by name only, so callers hold an opaque pointer and the members can
// change without affecting them.
struct AuxLineFile {
  auxlib::LineFile impl;
};

namespace {

using auxlib::Code;

// The one place where a system error becomes one of the library's codes.
Code FromSystem(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return auxlib::kFileNotFound;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return auxlib::kOutOfMemory;
    // Everything not listed above means the file is there but unusable. A sharing violation, for
    // example, ends here and is reported as 5.
    default:
      return auxlib::kAccessDenied;
  }
}

// Owns one file handle and closes it on every return path. Copying is deleted because two owners
// would close the same handle twice.
class File {
 public:
  explicit File(HANDLE h) : h_(h) {}
  ~File() {
    if (ok()) CloseHandle(h_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

Code ReadWhole(const char* name, std::string* data) {
  // Other readers are tolerated, but the open fails while another handle has write access.
  File f(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.ok()) return FromSystem(GetLastError());
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    // The error is fetched before f's destructor runs, so CloseHandle cannot overwrite it.
    if (!ReadFile(f.get(), chunk, sizeof chunk, &got, nullptr)) return FromSystem(GetLastError());
    // A successful read of zero bytes is how ReadFile signals the end of the file.
    if (got == 0) return auxlib::kOk;
    data->append(chunk, got);
  }
}

Code WriteWhole(const char* name, const std::string& data) {
  // CREATE_ALWAYS empties an existing file at opening, so a shorter list leaves no tail of the old
  // text.
  File f(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr));
  if (!f.ok()) return FromSystem(GetLastError());
  size_t done = 0;
  while (done < data.size()) {
    // Writes go out in pieces of at most 65536 bytes: 150000 bytes take three, of 65536, 65536 and
    // 18928.
    DWORD chunk = DWORD(data.size() - done > 65536 ? 65536 : data.size() - done), put = 0;
    // A write that succeeds but takes no bytes must also stop the loop, or done would never
    // advance.
    if (!WriteFile(f.get(), data.data() + done, chunk, &put, nullptr) || put == 0)
      return FromSystem(GetLastError());
    done += put;
  }
  return auxlib::kOk;
}

// Runs body, turning a failed allocation into its code: nothing is thrown across the boundary.
template <typename Body>
unsigned long Guard(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return auxlib::kOutOfMemory;
  } catch (...) {
    return auxlib::kInvalidData;
  }
}

}  // namespace

extern "C" {

// The nothrow form returns null when memory runs out, so this export needs no Guard.
AuxLineFile* AuxCreate(void) { return new (std::nothrow) AuxLineFile(); }

void AuxDestroy(AuxLineFile* file) { delete file; }

unsigned long AuxSetField(AuxLineFile* file, int index, const char* text) {
  if (!file) return auxlib::kInvalidAccess;
  return Guard([&] { return file->impl.SetField(index, text); });
}

unsigned long AuxGetField(const AuxLineFile* file, int index, char* buffer, unsigned long size) {
  if (!file) return auxlib::kInvalidAccess;
  return file->impl.GetField(index, buffer, size);
}

unsigned long AuxReadFile(AuxLineFile* file, AuxLineProc proc, void* context) {
  if (!file) return auxlib::kInvalidAccess;
  return Guard([&]() -> unsigned long {
    std::string data;
    // kOk is 0, so the branch is taken on errors only. Reading and parsing fill locals, which is
    // why an early return leaves the object unchanged.
    if (Code c = ReadWhole(file->impl.file_name(), &data)) return c;
    std::vector<std::string> lines;
    if (Code c = auxlib::ParseLines(data.data(), data.size(), &lines)) return c;
    // Adopt calls proc for the lines before it replaces the list, so a callback that queries this
    // object still sees the old lines.
    file->impl.Adopt(std::move(lines), [&](const std::string& l) {
      if (proc) proc(context, l.c_str());
    });
    return auxlib::kOk;
  });
}

unsigned long AuxWriteFile(const AuxLineFile* file) {
  if (!file) return auxlib::kInvalidAccess;
  return Guard([&] {
    // The text is rendered before WriteWhole opens the file, so running out of memory while
    // rendering leaves the existing file untouched.
    return WriteWhole(file->impl.file_name(), auxlib::RenderLines(file->impl.lines()));
  });
}

unsigned long AuxLineCount(const AuxLineFile* file) {
  return file ? static_cast<unsigned long>(file->impl.lines().size()) : 0;
}

unsigned long AuxGetLine(const AuxLineFile* file, unsigned long index, char* buffer,
                         unsigned long size) {
  if (!file || index >= file->impl.lines().size()) return auxlib::kInvalidAccess;
  return auxlib::CopyOut(file->impl.lines()[index], buffer, size);
}

unsigned long AuxAddLine(AuxLineFile* file, const char* line) {
  if (!file) return auxlib::kInvalidAccess;
  return Guard([&] { return file->impl.AddLine(line); });
}

}  // extern "C"
