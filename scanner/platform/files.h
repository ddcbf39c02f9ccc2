// Files as the store sees them: temporary work files, attributes, last-write times and replacing
// one file by another. Paths are ANSI byte strings. Implemented in files_posix.cpp / files_win.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/paths.h"

namespace platform {

// Kinds of failure of the file layer (the store turns them into its messages).
enum FileFailure : int {
  kFailOther = -100,  // any other system error: see FileStatus::code
  kFailDiskFull = -101,
  kFailInUse = -5,
  kFailNoHandles = -4,
  kFailNotReady = -3,
  kFailNotFound = -2,
};

// The outcome of one file call, returned by that call: ok, or the kind of failure with the
// system's own code (errno, or the Windows error), taken where the failure happened.
struct FileStatus {
  int kind = 0;       // 0 when ok, else a FileFailure
  uint32_t code = 0;  // the system's code of the failure
  bool ok() const { return kind == 0; }
  explicit operator bool() const { return ok(); }
};

// The system's temporary directory, ending in a path separator.
std::string TempDirectory();
// Creates a new, empty file with a unique name made of the three-letter prefix in dir (which ends
// in a separator); returns its full name, or "" when none could be made (*status says why).
std::string MakeTempFile(const std::string& dir, const char* prefix, FileStatus* status = nullptr);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The absolute form of path (unchanged when it cannot be expanded).
std::string FullPath(const std::string& path);

bool IsReadOnly(const std::string& path);
FileStatus SetReadOnly(const std::string& path, bool read_only);

// Last-write time as an opaque count (0 when the file cannot be queried).
int64_t LastWriteTime(const std::string& path);
FileStatus SetLastWriteTime(const std::string& path, int64_t time);

// Replaces target by source in one step (target may exist). Fails when the system refuses.
FileStatus RenameOver(const std::string& source, const std::string& target);
FileStatus RemoveFile(const std::string& path);

// fopen; with exclusive, no other opener is allowed while it is open (where the system can).
// Null on failure, with *status saying why.
std::FILE* OpenFile(const std::string& path, const char* mode, bool exclusive,
                    FileStatus* status = nullptr);

// Writes all n bytes or reports why not (a short write is a failure, never ignored).
FileStatus WriteAll(std::FILE* f, const void* data, size_t n);
// Closes f (flushing what is buffered); a failed flush is reported. f is closed in any case.
FileStatus CloseFile(std::FILE* f);

}  // namespace platform

namespace platform {
// Switches a standard stream to binary (no newline translation) where the system has text mode.
void SetBinaryMode(std::FILE* stream);
}  // namespace platform
