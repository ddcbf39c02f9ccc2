// Reading the head of a file the way the scanner needs it.
//
//   platform::ErrorCode err = 0;
//   platform::SharedReadFile f = platform::SharedReadFile::Open(path, &err);
//   if (!f.is_open()) ... err holds the system's error code (GetLastError / errno)
//   long n = f.ReadUpTo(buf, size, &err);   // loops until size bytes or end of file; -1 on error
//   platform::OpenFileFacts facts;
//   f.Query(&facts, &err);                   // size, folder or plain file, last-write time
//   size_t got = f.ReadAt(offset, buf, size); // random access; fewer bytes at the end or on error
//
//   std::string text;
//   if (!platform::ReadWholeFile(path, &text)) ... missing, barred, a folder or a read error
//
// Open: read-only, an existing file only, other readers and writers allowed, and on Windows with
// backup semantics so that files locked for backup purposes can be read. The POSIX side never
// blocks on a FIFO or device that has no data. The handle closes with the object.
//
//   platform::FileOpener opener;             // for many files of one folder in a row
//   platform::SharedReadFile f = opener.Open(path, &err);   // what Open(path) gives
//   ... f.ReadUpTo(...) ...
//   opener.Close(std::move(f));              // closed now, or with the next few
//   opener.Release();                        // closes what is left, lets the folder go
//
// FileOpener gives every file what SharedReadFile::Open gives it, file, error code and all. On
// POSIX it looks the folder part of the path up once and holds it, and opens each file of that
// folder by its name alone, so that the system does not walk down the whole path again for every
// file; a path in another folder moves it on, and a folder it cannot hold sends the path the
// usual way. The folder held is the one the first file of it found: a caller that may wait long
// between files releases it. Where the folder's file system is one that fills every read of a
// file up to its end (the local disk and memory file systems of Linux), a read that comes back
// short is the end of the file, and ReadUpTo does not ask again only to hear so. Close keeps a
// few files (up to kMostClosing, and no more than a 128th of the descriptors the process may
// have) to close them together, neighbouring descriptors in one call; they are closed at once
// when a file cannot be opened for want of descriptors, and the one open is tried again.
// Windows opens every path whole and closes each file at once.
//
//   platform::UseOwnFileTable();             // first thing in a worker thread
//
// A thread that opens and closes many files of its own while other threads of the process do the
// same (the console scanner's workers) may take a descriptor table of its own, a copy of the
// process's: its descriptors then come in runs of neighbouring numbers that close together, and
// the system looks them up without the care a table shared between running threads needs. A
// file it opens afterwards is closed on that thread (a FileOpener it used is released there): the
// number means nothing to the other threads, or names a file of theirs. What it leaves open
// closes when the thread ends; the files open before are shared. False where each process has
// one table (Windows) or the system refuses: nothing changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique.h"

namespace platform {

using ErrorCode = uint32_t;

// A file descriptor or a HANDLE; Close is the system's own (file_read_posix.cpp / _win.cpp).
struct ReadFileTraits {
  static intptr_t Invalid() { return -1; }
  static void Close(intptr_t handle);
};

// What the system says about an open file. The last-write time is in the DOS form (local time,
// two-second steps) that FAT folders and ZIP archives keep; before 1980 it is 1 January 1980.
struct OpenFileFacts {
  uint64_t size = 0;
  bool directory = false;
  bool regular = false;  // a plain file: no folder, device or pipe
  uint16_t dos_time = 0;
  uint16_t dos_date = (1 << 5) | 1;
};

class FileOpener;

class SharedReadFile {
 public:
  static SharedReadFile Open(const std::string& path, ErrorCode* error);

  bool is_open() const { return static_cast<bool>(handle_); }
  long ReadUpTo(void* buffer, size_t size, ErrorCode* error);
  // The bytes at offset, as many as there are up to size; a read error ends it early.
  size_t ReadAt(uint64_t offset, void* buffer, size_t size);
  bool Query(OpenFileFacts* facts, ErrorCode* error) const;
  void Close() { handle_.reset(); }

 private:
  friend class FileOpener;
  UniqueHandle<intptr_t, ReadFileTraits> handle_;
  bool whole_reads_ = false;  // a short read is the end of the file
};

class FileOpener {
 public:
  // Few, so that the threads' files kept for closing never crowd out the process's other files.
  static constexpr size_t kMostClosing = 32;

  FileOpener();
  ~FileOpener() { Release(); }
  FileOpener(const FileOpener&) = delete;
  FileOpener& operator=(const FileOpener&) = delete;

  SharedReadFile Open(const std::string& path, ErrorCode* error);
  void Close(SharedReadFile file);
  void Release();

 private:
  void CloseFinished();
  // After an open that failed for want of descriptors: closes the files kept and says whether
  // the open is worth another try.
  bool RetryAfterClosing(ErrorCode* error);

  intptr_t closing_[kMostClosing] = {};
  size_t closing_count_ = 0;
  size_t closing_most_ = 1;
  std::string folder_;  // the folder held (with its separator); empty when none
  UniqueHandle<intptr_t, ReadFileTraits> handle_;
  bool whole_reads_ = false;  // its file system fills every read up to the end of the file
};

bool UseOwnFileTable();

// True when an error of Open means that nothing is there (no file, no folder of that path), as
// opposed to a file that is there but cannot be opened (in use, barred, a device).
bool IsMissingFileError(ErrorCode error);

// The whole content of a file, opened as above, in *content (replacing what it held). False when
// it cannot be opened, is a folder or fails part way; *error then holds the system's code (0 for
// a folder).
bool ReadWholeFile(const std::string& path, std::string* content, ErrorCode* error = nullptr);

}  // namespace platform
