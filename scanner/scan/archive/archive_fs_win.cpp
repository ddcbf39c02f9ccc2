/*
 * Opens archives for reading and creates, writes and removes files through Win32 calls. Reading
 * goes through a ByteSource that owns the handle and the size taken when it was opened. Writing
 * goes through NewFile, which holds at most one open file between Create and Close, with kNone
 * marking that there is none.
 */
#include <windows.h>

#include <utility>

#include "scan/archive/archive_fs.h"
#include "scan/archive/byte_source.h"
#include "platform/long_path_win.h"
#include "platform/win_handles.h"

namespace tarnex {
namespace archive {
namespace {

// Each read moves the handle's one file pointer and then reads from it, so two threads must not
// read from the same source at once.
class WinFileSource : public ByteSource {
 public:
  WinFileSource(platform::KernelHandle h, uint64_t size) : h_(std::move(h)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
    // Seek, then read: Windows 9x takes no offset in an OVERLAPPED for files.
    LONG high = static_cast<LONG>(offset >> 32);
    // 0xFFFFFFFF is both the error result and a valid low half: offset 0x1FFFFFFFF gives high 1
    // and exactly that low part. Only the last error tells them apart, so it is cleared first.
    SetLastError(NO_ERROR);
    if (SetFilePointer(h_.get(), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
      return 0;
    }
    size_t done = 0;
    while (done < n) {
      // Reads go in pieces of at most 1 MiB, which also keeps the count within a DWORD: 2.5 MiB
      // takes 1, 1 and 0.5.
      const DWORD want = static_cast<DWORD>(n - done > 0x100000 ? 0x100000 : n - done);
      DWORD got = 0;
      if (!ReadFile(h_.get(), static_cast<char*>(buffer) + done, want, &got, nullptr) || got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  platform::KernelHandle h_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
  // A path deeper than MAX_PATH is opened through its wide "\\?\" form on Windows NT.
  platform::KernelHandle h(
      platform::UseWidePath(path)
          ? CreateFileW(platform::WidePath(path).c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr)
          : CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // KernelHandle counts only null as empty, so its bool test would accept this value; it has to be
  // compared here.
  if (h.get() == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFile open folders too, so they are turned away here; h
  // closes itself on return.
  if (!GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return nullptr;
  }
  const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return std::make_unique<WinFileSource>(std::move(h), size);
}

CreateResult NewFile::Create(const std::string& path) {
  Close();
  // CREATE_NEW never overwrites, and share mode 0 keeps others from opening the file until Close.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) ? CreateResult::kExists
                                                                   : CreateResult::kFailed;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return CreateResult::kCreated;
}

bool NewFile::Write(const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const DWORD want = static_cast<DWORD>(n > 0x100000 ? 0x100000 : n);
    DWORD done = 0;
    // Success with zero bytes written counts as a failure, or the loop would never end.
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), p, want, &done, nullptr) || done == 0)
      return false;
    p += done;
    n -= done;
  }
  return true;
}

bool NewFile::Close() {
  if (handle_ == kNone) return true;
  const bool ok = CloseHandle(reinterpret_cast<HANDLE>(handle_)) != 0;
  handle_ = kNone;
  return ok;
}

bool CreateNewFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFolderFiles(const std::string& folder) {
  WIN32_FIND_DATAA fd;
  platform::FindHandle find(FindFirstFileA((folder + "\\*.*").c_str(), &fd));
  // FindHandle is empty at INVALID_HANDLE_VALUE, which is what FindFirstFile returns on failure,
  // so the bool test is right here.
  if (find) {
    do {
      const std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      const std::string full = folder + "\\" + name;
      // DeleteFile refuses read-only files, so the attribute is taken off first.
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(full.c_str());
    } while (FindNextFileA(find.get(), &fd));
  }
  // Single deletions are not checked: anything left, a subfolder included, makes this call fail
  // and so shows in the result.
  return RemoveDirectoryA(folder.c_str()) != 0;
}

}  // namespace archive
}  // namespace tarnex
