// Byte layout of the ZIP archives the writer makes (all integers little-endian):
//
//   local header   u32 0x04034b50, u16 version needed (20), u16 flags, u16 method (8 deflate),
//                  u16 DOS time, u16 DOS date, u32 CRC-32, u32 stored size, u32 original size,
//                  u16 name length, u16 extra length, name, extra
//   member data    [12-byte encryption header when flag bit 0 is set] deflated data
//   central entry  u32 0x02014b50, u16 version made by, u16 version needed, u16 flags,
//                  u16 method, u16 time, u16 date, u32 CRC, u32 stored size, u32 original size,
//                  u16 name length, u16 extra length, u16 comment length, u16 disk, u16 internal
//                  attributes, u32 external attributes, u32 local header offset, name, extra
//   end record     u32 0x06054b50, u16 disk, u16 directory disk, u16 entries here, u16 entries,
//                  u32 directory size, u32 directory offset, u16 comment length (0)
//
// A member's data is streamed after a local header whose CRC and sizes are written again once
// known. No data descriptor (flag bit 3) is used: common unpackers refuse one together with the
// Unicode path field. So the last byte of an encryption header is the high byte of the CRC,
// which unpackers check the password against: an encrypted file is read once for its CRC first.
//
// Extra field "Unicode path" (a name with bytes above 0x7F, which the name field holds in the
// ANSI code page): u16 0x7075, u16 size, u8 version (1), u32 CRC-32 of the name field, the name
// in UTF-8.
//
// Flags: bit 0 traditional encryption; bit 1 "maximum compression" (what level 9 writes).
// The stored size of an encrypted member counts the 12 header bytes.
// Sizes, offsets and counts that reach 0xFFFFFFFF (0xFFFF for counts) need the ZIP64 extension,
// which the writer does not make.
#pragma once

#include <cstdint>
#include <string>

namespace support::zipfmt {

constexpr uint32_t kLocalSig = 0x04034b50u;
constexpr uint32_t kCentralSig = 0x02014b50u;
constexpr uint32_t kEndSig = 0x06054b50u;
constexpr uint16_t kVersionNeeded = 20;  // deflate and traditional encryption
constexpr uint16_t kVersionMadeBy = 20;  // high byte 0: MS-DOS attributes
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagMaximum = 0x0002;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kExtraUnicodePath = 0x7075;
constexpr uint32_t kAttrArchive = 0x20;
constexpr size_t kEncryptionHeaderSize = 12;
// The largest size, offset and count a plain (not ZIP64) archive holds.
constexpr uint64_t kMaxSize = 0xFFFFFFFEu;
constexpr uint16_t kMaxEntries = 0xFFFE;

inline void Put16(std::string* out, uint16_t v) {
  out->push_back(char(v & 0xFF));
  out->push_back(char(v >> 8));
}

inline void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace support::zipfmt
