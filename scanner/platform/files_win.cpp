// Win32 implementation of files.h (ANSI functions).
#include <share.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/long_path_win.h"
#include "platform/win_handles.h"

namespace platform {
namespace {

// The one place where a Win32 error becomes a failure.
FileStatus Win32Failure(DWORD err) {
  FileStatus status;
  status.code = err;
  switch (err) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      status.kind = kFailDiskFull;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
      status.kind = kFailInUse;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      status.kind = kFailNoHandles;
      break;
    case ERROR_NOT_READY:
      status.kind = kFailNotReady;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      status.kind = kFailNotFound;
      break;
    default:
      status.kind = kFailOther;
  }
  return status;
}

void Report(FileStatus* status, const FileStatus& value) {
  if (status) *status = value;
}

// A failed C runtime stream call: the runtime keeps the system's error of its last I/O call.
FileStatus StreamFailure() {
  const DWORD err = static_cast<DWORD>(_doserrno);
  return Win32Failure(err != 0 ? err : ERROR_WRITE_FAULT);
}

int64_t FromFileTime(const FILETIME& ft) {
  return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

}  // namespace

std::string TempDirectory() {
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  std::string dir = (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string(".\\");
  if (!IsPathSeparator(dir.back())) dir += '\\';
  return dir;
}

std::string MakeTempFile(const std::string& dir, const char* prefix, FileStatus* status) {
  char buf[MAX_PATH + 1];
  if (GetTempFileNameA(dir.c_str(), prefix, 0, buf) == 0) {
    Report(status, Win32Failure(GetLastError()));
    return std::string();
  }
  return buf;
}

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string FullPath(const std::string& path) {
  if (path.empty()) return path;
  char buf[MAX_PATH + 1];
  char* part = nullptr;
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, &part);
  if (n == 0 || n >= sizeof buf) return path;
  return std::string(buf, n);
}

bool IsReadOnly(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

FileStatus SetReadOnly(const std::string& path, bool read_only) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return Win32Failure(GetLastError());
  a = read_only ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~FILE_ATTRIBUTE_READONLY);
  if (!SetFileAttributesA(path.c_str(), a)) return Win32Failure(GetLastError());
  return FileStatus();
}

int64_t LastWriteTime(const std::string& path) {
  // GetFileAttributesExA arrived with Windows 98 and NT 4; Windows 95 reads the time from a
  // directory search, which a name with wildcards would widen to other files.
  using AttributesEx = BOOL(WINAPI*)(LPCSTR, GET_FILEEX_INFO_LEVELS, LPVOID);
  static const auto attributes_ex = reinterpret_cast<AttributesEx>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFileAttributesExA")));
  if (attributes_ex) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!attributes_ex(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return FromFileTime(data.ftLastWriteTime);
  }
  if (path.find_first_of("*?") != std::string::npos) return 0;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return FromFileTime(found.ftLastWriteTime);
}

FileStatus SetLastWriteTime(const std::string& path, int64_t time) {
  KernelHandle h(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) {
    h.release();
    return Win32Failure(GetLastError());
  }
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(time);
  ft.dwHighDateTime = static_cast<DWORD>(time >> 32);
  FileStatus status;
  if (!SetFileTime(h.get(), nullptr, nullptr, &ft)) status = Win32Failure(GetLastError());
  return status;
}

// Windows 9x exports MoveFileExA without implementing it. There the old file steps aside under a
// spare name in its folder until the new one is in place, and is deleted only then; when the new
// one cannot take its place, the old one goes back whole.
FileStatus RenameOverInSteps(const std::string& source, const std::string& target) {
  if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!MoveFileA(source.c_str(), target.c_str())) return Win32Failure(GetLastError());
    return FileStatus();
  }
  const size_t base = NameStart(target);
  FileStatus status;
  const std::string backup =
      MakeTempFile(base > 0 ? target.substr(0, base) : std::string(".\\"), "old", &status);
  if (backup.empty()) return status;
  DeleteFileA(backup.c_str());  // the spare name only: MoveFileA does not replace
  if (!MoveFileA(target.c_str(), backup.c_str())) return Win32Failure(GetLastError());
  if (!MoveFileA(source.c_str(), target.c_str())) {
    const DWORD err = GetLastError();
    MoveFileA(backup.c_str(), target.c_str());
    return Win32Failure(err);
  }
  DeleteFileA(backup.c_str());
  return FileStatus();
}

FileStatus RenameOver(const std::string& source, const std::string& target) {
  if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return FileStatus();
  const DWORD err = GetLastError();
  if (err == ERROR_CALL_NOT_IMPLEMENTED) return RenameOverInSteps(source, target);
  return Win32Failure(err);
}

FileStatus RemoveFile(const std::string& path) {
  // A file deeper than MAX_PATH is removed through its wide "\\?\" form on Windows NT.
  const BOOL removed = UseWidePath(path) ? DeleteFileW(WidePath(path).c_str())
                                         : DeleteFileA(path.c_str());
  if (!removed) return Win32Failure(GetLastError());
  return FileStatus();
}

std::FILE* OpenFile(const std::string& path, const char* mode, bool exclusive, FileStatus* status) {
  std::FILE* f = _fsopen(path.c_str(), mode, exclusive ? _SH_DENYRW : _SH_DENYWR);
  if (!f) Report(status, Win32Failure(GetLastError()));
  return f;
}

FileStatus WriteAll(std::FILE* f, const void* data, size_t n) {
  _doserrno = 0;
  if (n == 0 || std::fwrite(data, 1, n, f) == n) return FileStatus();
  return StreamFailure();
}

FileStatus CloseFile(std::FILE* f) {
  _doserrno = 0;
  if (std::fclose(f) == 0) return FileStatus();
  return StreamFailure();
}

}  // namespace platform

#include <fcntl.h>
#include <io.h>

namespace platform {
void SetBinaryMode(std::FILE* stream) {
  _setmode(_fileno(stream), _O_BINARY);
}
}  // namespace platform
