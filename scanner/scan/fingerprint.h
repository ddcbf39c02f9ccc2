// The fingerprint of a file: MD5 over its first 10240 bytes with every zero byte turned into "."
// and one more "." behind them, written as 32 upper-case hexadecimal digits. The stored
// fingerprints of the definitions were made by exactly this rule.
//
//   Fingerprinter fp;                          // owns the read and digest buffers, reused per file
//   std::string text;
//   if (fp.FileFingerprint(path, text, &problems)) ... text == fp.digestbuf()
//
// FileFingerprint returns false for an empty file (no report), for a read error (no report) and
// for a file that cannot be opened, in which case a problem block with the system's error code is
// added to `problems` when one is given. FingerprintOfBytes applies the same rule to bytes in
// memory (at most the first 10240 are used; empty input gives an empty text).
// Fingerprint is the same reading without the problem list, for callers that report later (the
// console scanner's workers): one Fingerprinter per thread, nothing else shared.
// FingerprintBatch reads up to kMaxFiles files and digests their heads side by side in the vector
// unit's lanes (md5_lanes.h); each file's result is the one Fingerprint gives it. Files of one
// folder are opened through that folder, looked up once (platform::FileOpener); the folder of the
// last file stays held for the next batch, and the last few files read stay open to be closed
// together, until Release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_read.h"
#include "scan/md5_lanes.h"

namespace tarnex {

struct ProblemList;

enum class FingerprintResult {
  kDone,        // digestbuf() holds the fingerprint
  kNoData,      // empty, or a read error: nothing to report
  kOpenFailed,  // the file could not be opened: *error holds the system's code
};

constexpr size_t kFingerprintHead = 10240;
constexpr size_t kFingerprintLength = 32;

class Fingerprinter {
 public:
  bool FileFingerprint(const std::string& path, std::string& text, ProblemList* problems);
  FingerprintResult Fingerprint(const std::string& path, platform::ErrorCode* error);
  const char* digestbuf() const { return digestbuf_; }

 private:
  // Digests the first n bytes of readbuf_ (already read) into digestbuf_.
  void DigestReadBuffer(size_t n);

  uint8_t readbuf_[kFingerprintHead + 1];
  char digestbuf_[kFingerprintLength + 2] = {};

  friend std::string FingerprintOfBytes(const void* data, size_t size);
};

class FingerprintBatch {
 public:
  // Enough files to keep 16 lanes busy while the shorter heads end and the lanes take the next.
  static constexpr size_t kMaxFiles = 32;

  explicit FingerprintBatch(Md5Unit unit) : unit_(unit) {}
  // Reads and fingerprints *paths[0] to *paths[count - 1] (count at most kMaxFiles).
  void Run(const std::string* const* paths, size_t count);
  // Closes the files still open and lets the folder go (before the thread waits for more).
  void Release() { opener_.Release(); }
  FingerprintResult result(size_t i) const { return files_[i].result; }
  platform::ErrorCode error(size_t i) const { return files_[i].error; }
  // The fingerprint of file i when its result is kDone: 32 characters and a zero.
  const char* digestbuf(size_t i) const { return files_[i].digest; }
  Md5Unit unit() const { return unit_; }

 private:
  struct File {
    FingerprintResult result = FingerprintResult::kNoData;
    platform::ErrorCode error = 0;
    char digest[kFingerprintLength + 2] = {};
  };

  Md5Unit unit_;
  platform::FileOpener opener_;
  File files_[kMaxFiles];
  uint8_t readbuf_[kMaxFiles][kFingerprintHead + 1];
};

// The problem block of a file that could not be opened for its fingerprint.
void AddOpenProblem(ProblemList& problems, const std::string& path, platform::ErrorCode error);

// The fingerprint of a file, without a problem list (tools that make definitions).
bool FileFingerprint(const std::string& path, std::string& text);

std::string FingerprintOfBytes(const void* data, size_t size);

}  // namespace tarnex
