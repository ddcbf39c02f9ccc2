// ARJ layout, as far as the reader needs it (all fields little-endian):
//
//   header     0x60 0xEA, basic size (2; 0 ends the archive; at most 2600), the basic header of
//              that size, its CRC-32 (4), then extended headers: size (2) and, when not 0, that
//              many bytes and a CRC-32 (4), until a size of 0
//   basic      first_hdr_size (1), version (1), min version (1), host OS (1), flags (1),
//              method (1; security version in the main header), file type (1; 2 in the main
//              header), reserved (1), time (4), compressed size (4), original size (4),
//              CRC-32 (4), filespec position (2), access mode (2), first and last chapter (1+1),
//              extra data up to first_hdr_size, then the name and the comment, each ending in 0
//
// The first header of an archive is the main header; each member has one local header and its
// data right behind the extended headers. Flags: 0x01 garbled (encrypted), 0x04 continued in the
// next volume. File types: 0 binary, 1 text, 3 folder, 4 volume label, 5 chapter label.
// Methods: 0 stored, 1-3 LZ77 with static Huffman blocks, 4 LZ77 with fixed-width codes.
#pragma once

#include <cstdint>
#include <string>

#include "scan/archive/byte_source.h"

namespace tarnex {
namespace archive {

constexpr size_t kArjMaxBasic = 2600;
constexpr size_t kArjFixedBasic = 30;

struct ArjHeader {
  uint64_t offset = 0;      // of the 0x60 0xEA
  uint64_t data = 0;        // first byte after the header and its extended headers
  bool end = false;         // the end marker (basic size 0)
  uint8_t flags = 0;
  uint8_t method = 0;
  uint8_t type = 0;
  uint32_t csize = 0;
  uint32_t osize = 0;
  std::string name;
};

// Reads the header at offset; false when there is none or it is damaged (CRC, sizes).
bool ReadArjHeader(ByteSource& source, uint64_t offset, ArjHeader* header);

// How far into a self-extracting program the archive behind it is looked for: a program in
// front of an archive is rarely more than a few hundred KB.
constexpr uint64_t kSfxSearch = 1u << 20;

// Where the archive's main header is: at 0 for a plain archive; for a self-extracting program,
// the first valid main header within its first `search` bytes. -1 when there is none.
int64_t FindArjMain(ByteSource& source, uint64_t search);

}  // namespace archive
}  // namespace tarnex
