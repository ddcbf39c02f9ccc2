// Files as the store sees them: temporary work files, attributes, last-write times and replacing
// one file by another. Paths are ANSI byte strings. Implemented in files_posix.cpp / files_win.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Failure codes of the file layer (the store turns them into its messages).
enum FileFailure : int {
  kFailDiskFull = -101,
  kFailInUse = -5,
  kFailNoHandles = -4,
  kFailNotReady = -3,
  kFailNotFound = -2,
};

// The code of the last failed file call of this thread: one of FileFailure or the system's code.
int LastFileFailure();

// The system's temporary directory, ending in a path separator.
std::string TempDirectory();
// Creates a new, empty file with a unique name made of the three-letter prefix in dir (which ends
// in a separator); returns its full name, or "" when none could be made.
std::string MakeTempFile(const std::string& dir, const char* prefix);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The absolute form of path (unchanged when it cannot be expanded).
std::string FullPath(const std::string& path);
bool IsPathSeparator(char c);
char PathSeparator();  // the one new paths are made with

bool IsReadOnly(const std::string& path);
bool SetReadOnly(const std::string& path, bool read_only);

// Last-write time as an opaque count (0 when the file cannot be queried).
int64_t LastWriteTime(const std::string& path);
bool SetLastWriteTime(const std::string& path, int64_t time);

// Replaces target by source in one step (target may exist). False when the system refuses.
bool RenameOver(const std::string& source, const std::string& target);
bool RemoveFile(const std::string& path);

// fopen; with exclusive, no other opener is allowed while it is open (where the system can).
std::FILE* OpenFile(const std::string& path, const char* mode, bool exclusive);

}  // namespace platform

namespace platform {
// Switches a standard stream to binary (no newline translation) where the system has text mode.
void SetBinaryMode(std::FILE* stream);
}  // namespace platform
