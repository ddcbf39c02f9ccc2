// ZIP layout, for the reader here and the support request's writer (all fields little-endian):
//
//   local header   "PK\3\4" ver(2) flags(2) method(2) time(2) date(2) crc(4) csize(4) usize(4)
//                  namelen(2) extralen(2) name extra, then the member's data: a 12-byte
//                  encryption header first when flags bit 0 is set (csize counts it)
//   central entry  "PK\1\2" made(2) ver(2) flags(2) method(2) time(2) date(2) crc(4) csize(4)
//                  usize(4) namelen(2) extralen(2) commentlen(2) disk(2) iattr(2) eattr(4)
//                  localoffset(4) name extra comment
//   end record     "PK\5\6" disk(2) cddisk(2) diskentries(2) entries(2) cdsize(4) cdoffset(4)
//                  commentlen(2) comment; ZIP64 archives put a "PK\6\7" locator just before it
//                  and 0xFFFF / 0xFFFFFFFF in the fields that overflowed.
//
// Flags: bit 0 traditional encryption; bit 1 "maximum compression" (what level 9 writes); bit 3
// the CRC and sizes follow the data. Methods unpacked: 0 stored, 8 deflated, 9 Deflate64,
// 12 BZip2, 14 LZMA (flags bit 1: an end marker follows the data).
//
// Extra field "Unicode path" (a name with bytes above 0x7F, which the name field holds in the
// ANSI code page): u16 0x7075, u16 size, u8 version (1), u32 CRC-32 of the name field, the name
// in UTF-8.
//
// Reading: a self-extracting archive is a program with an archive behind it; its offsets may
// count from the archive's own start, so the reader measures that bias from where the central
// directory really lies.
//
// Writing: a member's data is streamed after a local header whose CRC and sizes are written
// again once known. No data descriptor (flag bit 3) is used: common unpackers refuse one together
// with the Unicode path field. So the last byte of an encryption header is the high byte of the
// CRC, which unpackers check the password against: an encrypted file is read once for its CRC
// first. Sizes, offsets and counts that reach 0xFFFFFFFF (0xFFFF for counts) need the ZIP64
// extension, which the writer does not make.
#pragma once

#include <cstddef>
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

constexpr uint16_t kZipFlagEncrypted = 0x0001;
constexpr uint16_t kZipFlagMaximum = 0x0002;
constexpr uint16_t kZipFlagSizesAfter = 0x0008;
constexpr uint16_t kZipMethodDeflate = 8;
constexpr uint16_t kZipExtraUnicodePath = 0x7075;
constexpr size_t kZipEncryptionHeaderSize = 12;

// What the writer puts in the fields it fills.
constexpr uint16_t kZipVersionNeeded = 20;  // deflate and traditional encryption
constexpr uint16_t kZipVersionMadeBy = 20;  // high byte 0: MS-DOS attributes
constexpr uint32_t kZipAttrArchive = 0x20;
// The largest size, offset and count a plain (not ZIP64) archive holds.
constexpr uint64_t kZipMaxSize = 0xFFFFFFFEu;
constexpr uint16_t kZipMaxEntries = 0xFFFE;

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
