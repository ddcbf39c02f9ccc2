// Where the readers write members: one temporary folder, with the safe-name rule and the limits.
//
//   ExtractTarget target(folder, limits);
//   std::unique_ptr<MemberOutput> out = target.Create(stored_name);   // nullptr: skip the member
//   while (...) if (!out->Write(data, n)) break;                       // false: limit reached
//   out->Finish();                                                      // counts the member
//
// Every file is created new inside the folder under the member's safe base name; a name that is
// taken already (two members of the same base name, or names that differ in case only on a
// system that ignores case) gets a numbered name, so a later member never replaces or hides an
// earlier one. A member stops growing at limits.member_bytes; once limits.archive_bytes have been
// written or limits.members files made, every further Create is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "scan/archive/archive_fs.h"

namespace tarnex {
namespace archive {

struct ExtractLimits {
  uint64_t member_bytes = 64ull << 20;
  uint64_t archive_bytes = 512ull << 20;
  int members = 20000;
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

 private:
  friend class ExtractTarget;
  explicit MemberOutput(ExtractTarget& target) : target_(target) {}
  bool Flush();

  ExtractTarget& target_;
  NewFile file_;
  uint64_t written_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  size_t buffered_ = 0;
  std::unique_ptr<char[]> buffer_;
};

class ExtractTarget {
 public:
  ExtractTarget(std::string folder, ExtractLimits limits)
      : folder_(std::move(folder)), limits_(limits) {}

  std::unique_ptr<MemberOutput> Create(const std::string& stored_name);

  const std::string& folder() const { return folder_; }
  const ExtractLimits& limits() const { return limits_; }
  int unpacked() const { return unpacked_; }  // members finished
  uint64_t bytes() const { return bytes_; }
  bool full() const {
    return bytes_ >= limits_.archive_bytes || created_ >= limits_.members;
  }

 private:
  friend class MemberOutput;
  std::string folder_;
  ExtractLimits limits_;
  int created_ = 0;
  int unpacked_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace archive
}  // namespace tarnex
