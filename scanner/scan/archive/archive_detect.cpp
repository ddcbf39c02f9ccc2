// Archive kind detection: the signature at the start of the file, or for a program (starting
// with "MZ") an archive behind it: a ZIP end record at its end, or a RAR, ARJ or ACE signature
// within its first megabyte.
#include <algorithm>
#include <cstring>

#include "scan/archive/archive_format.h"
#include "scan/archive/archive_reader.h"
#include "scan/archive/arj_format.h"
#include "scan/archive/zip_format.h"

namespace tarnex {
namespace archive {
namespace {

const char kRarSig[] = "Rar!\x1a\x07";  // RAR 4 continues with 0x00, RAR 5 with 0x01 0x00
const char kAceSig[] = "**ACE**";       // at offset 7 of an ACE archive's main header

bool StartsWith(const std::vector<uint8_t>& b, size_t at, const char* sig, size_t n) {
  return b.size() >= at + n && std::memcmp(b.data() + at, sig, n) == 0;
}

bool Contains(const std::vector<uint8_t>& b, const char* sig, size_t n) {
  return std::search(b.begin(), b.end(), sig, sig + n) != b.end();
}

}  // namespace

ArchiveKind DetectArchiveKind(ByteSource& source) {
  const uint64_t size = source.Size();
  std::vector<uint8_t> head;
  if (!source.ReadExact(0, static_cast<size_t>(std::min<uint64_t>(size, 64)), &head) ||
      head.size() < 4) {
    return kKindUnknown;
  }
  const uint32_t sig = Le32(head.data());
  if (sig == kZipLocalSig || sig == kZipEndSig) return kKindZip;
  if (StartsWith(head, 0, "MSCF", 4) && head.size() >= 8 && Le32(&head[4]) == 0) return kKindCab;
  if (StartsWith(head, 0, kRarSig, 6)) return kKindRar;
  if (StartsWith(head, 7, kAceSig, 7)) return kKindAce;
  if (head[0] == 0x60 && head[1] == 0xEA) {
    ArjHeader h;
    if (ReadArjHeader(source, 0, &h) && !h.end && h.type == 2) return kKindArj;
    return kKindUnknown;
  }
  if (head[0] != 'M' || head[1] != 'Z') return kKindUnknown;

  ZipEnd end;
  if (FindZipEnd(source, &end)) return kKindZipSfx;
  std::vector<uint8_t> program;
  if (!source.ReadExact(0, static_cast<size_t>(std::min<uint64_t>(size, kSfxSearch)), &program))
    return kKindUnknown;
  if (Contains(program, kRarSig, 6)) return kKindRarSfx;
  if (FindArjMain(source, kSfxSearch) >= 0) return kKindArjSfx;
  if (Contains(program, kAceSig, 7)) return kKindAceSfx;
  return kKindUnknown;
}

}  // namespace archive
}  // namespace tarnex
