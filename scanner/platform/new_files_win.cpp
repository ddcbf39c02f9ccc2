// Win32 implementation of new_files.h (ANSI functions).
#include <windows.h>

#include "platform/new_files.h"
#include "platform/win_handles.h"

namespace platform {

// Closes any file still held first. CREATE_NEW makes the existence test and the creation one step,
// and the share mode of 0 keeps other openers out until Close.
CreateResult NewFile::Create(const std::string& path) {
  Close();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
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
    // Large buffers go out in pieces of at most 1 MiB: 2.5 MiB takes at least three calls.
    const DWORD want = static_cast<DWORD>(n > 0x100000 ? 0x100000 : n);
    DWORD done = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), p, want, &done, nullptr) || done == 0)
      return false;
    p += done;
    n -= done;
  }
  return true;
}

bool NewFile::Close() {
  // Closing twice is harmless, so the destructor can run after an explicit Close.
  if (handle_ == kNone) return true;
  const bool ok = CloseHandle(reinterpret_cast<HANDLE>(handle_)) != 0;
  handle_ = kNone;
  return ok;
}

bool CreateNewFolder(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFolderFiles(const std::string& folder) {
  WIN32_FIND_DATAA fd;
  // "*.*" matches names without a dot too.
  FindHandle find(FindFirstFileA((folder + "\\*.*").c_str(), &fd));
  if (find) {
    do {
      const std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      const std::string full = folder + "\\" + name;
      // DeleteFileA refuses a read-only file, so the attribute is cleared first.
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(full.c_str());
    } while (FindNextFileA(find.get(), &fd));
  }
  // Fails while anything is left, such as a subfolder, which DeleteFileA does not remove; this
  // result therefore stands for the unchecked deletions above.
  return RemoveDirectoryA(folder.c_str()) != 0;
}

}  // namespace platform
