/*
 * Opens files for reading while other processes may still read or write them, and reads them in
 * sequence or at a given offset. Open returns a SharedReadFile that keeps the HANDLE as an
 * intptr_t, and reads and queries check is_open() before they use it. ReadUpTo and ReadAt share
 * the handle's one file pointer, so a ReadAt changes where the next ReadUpTo starts. FileOpener
 * keeps no state here and passes its calls on.
 */
#include <windows.h>

#include "platform/file_read.h"
#include "platform/long_path_win.h"

namespace platform {

SharedReadFile SharedReadFile::Open(const std::string& path, ErrorCode* error) {
  SharedReadFile file;
  // A path deeper than MAX_PATH is read through its wide "\\?\" form on Windows NT.
  HANDLE h = UseWidePath(path)
                 ? ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                 : ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = ::GetLastError();
    return file;
  }
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFile open a directory too, which is how Query can come
  // to report one.
  file.handle_.reset(reinterpret_cast<intptr_t>(h));
  return file;
}

// The system's calls take whole paths: nothing to hold.
FileOpener::FileOpener() = default;

SharedReadFile FileOpener::Open(const std::string& path, ErrorCode* error) {
  return SharedReadFile::Open(path, error);
}

void FileOpener::Close(SharedReadFile file) {
  file.Close();
}

void FileOpener::Release() {}

// One handle table for the whole process.
bool UseOwnFileTable() {
  return false;
}

// Loops until size bytes have arrived or the file ends, so a count below size means end of file.
// An error gives -1 even when earlier rounds already put bytes in the buffer.
long SharedReadFile::ReadUpTo(void* buffer, size_t size, ErrorCode* error) {
  if (!is_open()) {
    if (error) *error = ERROR_INVALID_HANDLE;
    return -1;
  }
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(handle_.get()), out + done,
                    static_cast<DWORD>(size - done), &got, nullptr)) {
      if (error) *error = ::GetLastError();
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<long>(done);
}

size_t SharedReadFile::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (!is_open()) return 0;
  const HANDLE h = reinterpret_cast<HANDLE>(handle_.get());
  // Seek, then read: Windows 9x takes no offset in an OVERLAPPED for files.
  LONG high = static_cast<LONG>(offset >> 32);
  ::SetLastError(NO_ERROR);
  // INVALID_SET_FILE_POINTER is also a valid low half of a position, as for offset 0x1FFFFFFFF, so
  // only the last error, cleared beforehand, tells a failure from success.
  if (::SetFilePointer(h, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      ::GetLastError() != NO_ERROR) {
    return 0;
  }
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    // At most 1 MiB per call, which also keeps the cast to DWORD in range.
    const DWORD want = static_cast<DWORD>(size - done > 0x100000 ? 0x100000 : size - done);
    DWORD got = 0;
    // An error and the end of the file both end the loop; the caller sees only the count so far.
    if (!::ReadFile(h, out + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

// On failure *facts is left as it was.
bool SharedReadFile::Query(OpenFileFacts* facts, ErrorCode* error) const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!is_open() ||
      !::GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle_.get()), &info)) {
    if (error) *error = is_open() ? ::GetLastError() : ERROR_INVALID_HANDLE;
    return false;
  }
  *facts = OpenFileFacts{};
  facts->size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  facts->directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts->regular = !facts->directory;
  FILETIME local{};
  WORD date = 0, time = 0;
  // The conversion fails for years a DOS date cannot hold, such as those before 1980; the date and
  // time then keep their defaults and the query still succeeds.
  if (::FileTimeToLocalFileTime(&info.ftLastWriteTime, &local) &&
      ::FileTimeToDosDateTime(&local, &date, &time) && (date >> 9) < 128) {
    facts->dos_date = date;
    facts->dos_time = time;
  }
  return true;
}

// Covers malformed and overlong names and absent drives or shares as well as absent files. Other
// errors, such as a sharing violation, give false.
bool IsMissingFileError(ErrorCode error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return true;
    default:
      return false;
  }
}

void ReadFileTraits::Close(intptr_t handle) {
  ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace platform
