// Item compression: an LZ77 coder of the LZRW1 family with 12-bit offsets.
//
// Block: byte 0 is 0x40 (coded) or 0x80 (stored: the slice's bytes follow as they are). A coded
// block continues with 16-bit control words (high byte first), each describing the next 16 items
// from bit 15 down: 0 = one literal byte; 1 = two bytes b0 b1 with P = b0*16 + (b1>>4): P != 0
// copies (b1&15)+3 bytes from P back, P == 0 is a run of b3 repeated b1*256+b2+16 times (b2 b3
// follow).
// Item body: the item cut into slices of 32,768 bytes, each a piece "16-bit length m, m bytes of
// one block".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdb {

inline constexpr size_t kSliceSize = 32768;
// Output room the block encoder needs beyond the slice's length.
inline constexpr size_t kBlockSlack = 8;

// Encodes one slice of 1..32,768 bytes into out (room for n + kBlockSlack bytes); returns the
// block length (n + 1 for a stored block).
size_t EncodeBlock(const uint8_t* src, size_t n, uint8_t* out);

// Decodes one block, appending at most `limit` bytes to out. False when the block is damaged
// (a copy reaching before the slice's start, a truncated item, more output than limit, an unknown
// block kind).
bool DecodeBlock(const uint8_t* src, size_t m, size_t limit, std::string* out);

// The body of an item: its pieces (empty for an empty item).
void EncodeItem(const uint8_t* data, size_t size, std::string* body);
inline void EncodeItem(const std::string& item, std::string* body) {
  EncodeItem(reinterpret_cast<const uint8_t*>(item.data()), item.size(), body);
}
// Decodes a body into out (replaced). False when the pieces do not fit the body or a block is
// damaged.
bool DecodeItem(const uint8_t* body, size_t size, std::string* out);

}  // namespace qdb
