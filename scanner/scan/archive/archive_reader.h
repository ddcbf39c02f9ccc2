// One small interface over the archive kinds the scan unpacks.
//
//   ArchiveKind kind = DetectArchiveKind(source);          // kind codes of the scan (below)
//   std::unique_ptr<ArchiveReader> r = MakeReader(kind);   // nullptr: this kind is not unpacked
//   r->List(source, path, &members);                       // what the archive holds
//   r->Extract(source, path, masks, target, events);       // the selected members -> target
//   r->Cancel();                                           // from an event: stop at once
//
// Readers never trust the archive: every count, length and offset is checked against the bytes
// that exist, loops are bounded by the input, and output goes only through ExtractTarget (safe
// names, limits). Encrypted members are skipped; no password is ever tried. A damaged archive
// yields the members that could be read before the damage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scan/archive/byte_source.h"
#include "scan/archive/extract_target.h"

namespace tarnex {
namespace archive {

// Kind codes as the scan knows them.
enum ArchiveKind : int {
  kKindUnknown = 3,
  kKindAce = 4,
  kKindAceSfx = 5,
  kKindArj = 8,
  kKindArjSfx = 9,
  kKindCab = 12,
  kKindRar = 24,
  kKindRarSfx = 25,
  kKindZip = 28,
  kKindZipSfx = 29,
};

ArchiveKind DetectArchiveKind(ByteSource& source);

struct MemberInfo {
  std::string name;  // as stored
  uint64_t size = 0;  // unpacked size as stored
  bool encrypted = false;
  bool folder = false;
};

// What a reader reports while it unpacks (the scan's begin-member and progress events).
class ExtractEvents {
 public:
  virtual ~ExtractEvents() = default;
  virtual void BeginMember(const std::string& /*stored_name*/) {}
  virtual void Progress(int /*member_percent*/, int /*archive_percent*/) {}
};

class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;
  // False when the archive's directory cannot be read at all. `path` is the archive's own path
  // (readers that work through a system library need it).
  virtual bool List(ByteSource& source, const std::string& path,
                    std::vector<MemberInfo>* members) = 0;
  // Unpacks the members whose base name matches a mask; returns how many were unpacked.
  virtual int Extract(ByteSource& source, const std::string& path,
                      const std::vector<std::string>& masks, ExtractTarget& target,
                      ExtractEvents& events) = 0;
  void Cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }

 protected:
  bool cancelled_ = false;
};

std::unique_ptr<ArchiveReader> MakeZipReader();
std::unique_ptr<ArchiveReader> MakeArjReader();
// Readers through system or outside libraries; nullptr when the library cannot be loaded
// (always on systems without it). `why` names what is missing.
std::unique_ptr<ArchiveReader> MakeCabReader(std::string* why);
std::unique_ptr<ArchiveReader> MakeRarReader(std::string* why);
std::unique_ptr<ArchiveReader> MakeAceReader(std::string* why);

// Percent of done out of total, 0..100 (100 when total is 0).
inline int Percent(uint64_t done, uint64_t total) {
  if (total == 0 || done >= total) return 100;
  return static_cast<int>(done * 100 / total);
}

}  // namespace archive
}  // namespace tarnex
