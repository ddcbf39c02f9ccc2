// The ZIP writer of the support request: builds an ordinary ZIP archive from a list of files,
// deflated at the strongest level, names stored without folders, and, when a password is set,
// protected with the ZIP format's traditional password encryption.
//
//   TZip zip;
//   zip.SetArchiveFile(folder + "logs.zip");
//   zip.FileSpec().push_back(folder + "logfile.txt");
//   zip.SetPassword("");             // none: plain archive
//   TZipResult r = zip.Compress();   // replaces any earlier archive of that name
//
// Files that are missing are left out (skipped()), and so are files that are there but cannot be
// read, being held open by another program or barred (unreadable()); an archive whose every file
// is missing is still a valid, empty archive. Files are read and compressed in pieces of 64 KB,
// so a file of any size the format allows (4 GB) takes no more memory than a small one; what
// would need the ZIP64 extension is refused (kTooLarge). Compress never throws; it writes beside
// the target and renames at the end, so a failed run leaves no half-written archive behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace support {

enum class TZipStatus {
  kOk,
  kNoArchiveName,
  kCannotCreate,  // the archive (or its work file) could not be written
  kTooLarge,      // a file, the archive or its count of files needs ZIP64 (4 GB, 65,535 files)
  kCancelled,
  kCompressionFailed,
};

struct TZipResult {
  TZipStatus status = TZipStatus::kOk;
  std::string detail;  // the file concerned, for messages
  bool ok() const { return status == TZipStatus::kOk; }
};

// Source of the random bytes of each encrypted member's header. The default draws from the
// system's random device.
using TZipRandom = std::function<uint8_t()>;
// Reports the bytes read so far and the size of all files (as they were when Compress began).
using TZipProgress = std::function<void(uint64_t done, uint64_t total)>;

class TZip {
 public:
  void SetArchiveFile(const std::string& path) { archive_ = path; }
  const std::string& ArchiveFile() const { return archive_; }
  // The files to put in the archive, with their folders (only the name is stored).
  std::vector<std::string>& FileSpec() { return files_; }
  const std::vector<std::string>& FileSpec() const { return files_; }
  // Empty: no encryption.
  void SetPassword(const std::string& password) { password_ = password; }
  void SetRandom(TZipRandom random) { random_ = std::move(random); }
  // Asks a running Compress to stop at its next step (from a handler that runs during it).
  void Cancel() { cancel_ = true; }
  // Called between steps of Compress (at least every 64 KB read) so that a window can show the
  // progress and let messages run; a Cancel from there ends Compress with kCancelled.
  void SetProgress(TZipProgress progress) { progress_ = std::move(progress); }

  TZipResult Compress();

  // Files of the last Compress that were not put in the archive: missing (or folders), and
  // there but unreadable.
  const std::vector<std::string>& skipped() const { return skipped_; }
  const std::vector<std::string>& unreadable() const { return unreadable_; }
  // Names as stored by the last Compress, in archive order.
  const std::vector<std::string>& stored() const { return stored_; }

 private:
  std::string archive_;
  std::vector<std::string> files_;
  std::string password_;
  TZipRandom random_;
  TZipProgress progress_;
  bool cancel_ = false;
  std::vector<std::string> skipped_;
  std::vector<std::string> unreadable_;
  std::vector<std::string> stored_;
};

// The name a file is stored under: its path without folders or drive.
std::string ZipMemberName(const std::string& path);

// What a failed Compress means to the user, for a message box ("" for kOk and kCancelled).
std::string ZipFailureText(const TZipResult& r);

}  // namespace support
