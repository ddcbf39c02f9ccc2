// Where the readers write members: one temporary folder, with the safe-name rule and the limits.
//
//   ExtractTarget target(folder, limits);
//   if (!target.Tried()) stop;                                          // one per entry looked at
//   std::unique_ptr<MemberOutput> out = target.Create(stored_name);   // nullptr: not written
//   while (...) if (!out->Write(data, n)) break;                       // false: cut, stop here
//   out->Finish();                                                      // counts the member
//   if (!target.shortfall().empty()) the archive was not fully examined
//
// Every file is created new inside the folder. A member is written under its safe base name;
// when that name cannot be used (a device, a stream, a character Windows refuses, too long, a
// name the file system refuses) or is taken already (two members of the same base name, names
// that differ in case only), it is written under a substitute, "tx$member" + a serial number +
// the member's own extension (the masks and the tests see the extension), so a selected member
// is never dropped for its name and a later one never replaces an earlier one.
// A member stops growing at limits.member_bytes (the scan writes only what the fingerprint reads).
// The caps on the whole archive (entries looked at, members written, bytes written) end the
// unpacking; hitting one, or a member that cannot be written or decoded, is recorded as the
// archive's shortfall, which the scan reports: nothing selected is left out silently.
// `finished`, when set, is called with each member's file once it is closed. With `examine` set
// (and a member limit that fits one buffer) nothing is written to disk: each member's head is
// handed to examine when it is finished; the scan fingerprints it there, as it would the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/new_files.h"

namespace tarnex {
namespace archive {

struct ExtractLimits {
  uint64_t member_bytes = 64ull << 20;
  uint64_t archive_bytes = 512ull << 20;
  int members = 20000;
  // Entries a reader may look at, selected or not.
  uint64_t entries = 1000000;
  // A library that writes whole members itself (ACE) is stopped past this size.
  uint64_t whole_member_bytes = 64ull << 20;
};

class ExtractTarget;

class MemberOutput {
 public:
  ~MemberOutput();
  // Appends bytes, cut at the limits; false once nothing more is taken (the reader may stop).
  bool Write(const void* data, size_t n);
  // Closes the file and counts it as unpacked.
  void Finish();
  uint64_t written() const { return written_; }
  const std::string& path() const { return path_; }

 private:
  friend class ExtractTarget;
  explicit MemberOutput(ExtractTarget& target) : target_(target) {}
  bool Flush();

  ExtractTarget& target_;
  platform::NewFile file_;
  std::string path_;
  uint64_t written_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  bool memory_ = false;
  size_t buffered_ = 0;
  size_t capacity_ = 0;
  std::unique_ptr<char[]> buffer_;
};

class ExtractTarget {
 public:
  ExtractTarget(std::string folder, ExtractLimits limits)
      : folder_(std::move(folder)), limits_(limits) {}

  std::unique_ptr<MemberOutput> Create(const std::string& stored_name);
  // Counts one entry looked at; false (and the shortfall noted) past limits.entries.
  bool Tried();
  // True when no further member may be written; notes the cap as the shortfall (callers ask
  // when there is a member left to write).
  bool full();
  // Notes why the archive was not fully examined (the first reason is kept; later ones are
  // counted).
  void NoteShortfall(const std::string& why);

  const std::string& folder() const { return folder_; }
  const ExtractLimits& limits() const { return limits_; }
  int unpacked() const { return unpacked_; }  // members finished
  uint64_t bytes() const { return bytes_; }
  uint64_t tried() const { return tried_; }
  const std::string& shortfall() const { return shortfall_; }
  int shortfalls() const { return shortfalls_; }

  std::function<void(const std::string& file)> finished;
  std::function<void(const char* head, size_t size)> examine;
  // Whether members go to examine rather than to files.
  bool in_memory() const;

 private:
  friend class MemberOutput;
  std::string folder_;
  ExtractLimits limits_;
  int created_ = 0;
  int unpacked_ = 0;
  uint64_t bytes_ = 0;
  uint64_t tried_ = 0;
  uint32_t serial_ = 0;
  std::string shortfall_;
  int shortfalls_ = 0;
};

// The name a member is written under when its own cannot be used: "tx$member" + serial (five
// digits at least) + the stored name's extension when it is a safe one.
std::string SubstituteMemberName(const std::string& stored, uint32_t serial);

}  // namespace archive
}  // namespace tarnex
