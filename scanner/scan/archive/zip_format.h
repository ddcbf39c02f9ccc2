// ZIP layout, as far as the reader needs it (all fields little-endian):
//
//   local header   "PK\3\4" ver(2) flags(2) method(2) time(2) date(2) crc(4) csize(4) usize(4)
//                  namelen(2) extralen(2) name extra, then the member's data
//   central entry  "PK\1\2" made(2) ver(2) flags(2) method(2) time(2) date(2) crc(4) csize(4)
//                  usize(4) namelen(2) extralen(2) commentlen(2) disk(2) iattr(2) eattr(4)
//                  localoffset(4) name extra comment
//   end record     "PK\5\6" disk(2) cddisk(2) diskentries(2) entries(2) cdsize(4) cdoffset(4)
//                  commentlen(2) comment; ZIP64 archives put a "PK\6\7" locator just before it
//                  and 0xFFFF / 0xFFFFFFFF in the fields that overflowed.
//
// Flags bit 0: encrypted. Methods unpacked: 0 stored, 8 deflated, 9 Deflate64, 12 BZip2,
// 14 LZMA (flags bit 1: an end marker follows the data). A self-extracting archive is a program
// with an archive behind it; its offsets may count from the archive's own start, so the reader
// measures that bias from where the central directory really lies.
#pragma once

#include <cstdint>

#include "scan/archive/byte_source.h"

namespace tarnex {
namespace archive {

constexpr uint32_t kZipLocalSig = 0x04034b50;
constexpr uint32_t kZipCentralSig = 0x02014b50;
constexpr uint32_t kZipEndSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr size_t kZipLocalSize = 30;
constexpr size_t kZipCentralSize = 46;
constexpr size_t kZipEndSize = 22;

struct ZipEnd {
  uint64_t offset = 0;  // of the end record
  uint16_t entries = 0;
  uint32_t cd_size = 0;
  uint32_t cd_offset = 0;
  bool zip64 = false;
};

// Finds the end record in the last 64 KB + 22 bytes of the source.
bool FindZipEnd(ByteSource& source, ZipEnd* end);

}  // namespace archive
}  // namespace tarnex
