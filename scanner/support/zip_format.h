// Byte layout of the ZIP archives the writer makes (all integers little-endian):
//
//   local header   u32 0x04034b50, u16 version needed (20), u16 flags, u16 method (8 deflate),
//                  u16 DOS time, u16 DOS date, u32 CRC-32, u32 stored size, u32 original size,
//                  u16 name length, u16 extra length (0), name
//   member data    [12-byte encryption header when flag bit 0 is set] deflated data
//   central entry  u32 0x02014b50, u16 version made by, u16 version needed, u16 flags,
//                  u16 method, u16 time, u16 date, u32 CRC, u32 stored size, u32 original size,
//                  u16 name length, u16 extra length, u16 comment length, u16 disk, u16 internal
//                  attributes, u32 external attributes, u32 local header offset, name
//   end record     u32 0x06054b50, u16 disk, u16 directory disk, u16 entries here, u16 entries,
//                  u32 directory size, u32 directory offset, u16 comment length (0)
//
// Flags: bit 0 traditional encryption; bit 1 "maximum compression" (what level 9 writes).
// The stored size of an encrypted member counts the 12 header bytes.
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
constexpr uint32_t kAttrArchive = 0x20;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kOffsetStoredSize = 18;  // in the local header
constexpr size_t kEncryptionHeaderSize = 12;
constexpr uint16_t kMaxEntries = 0xFFFF;

inline void Put16(std::string* out, uint16_t v) {
  out->push_back(char(v & 0xFF));
  out->push_back(char(v >> 8));
}

inline void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace support::zipfmt
