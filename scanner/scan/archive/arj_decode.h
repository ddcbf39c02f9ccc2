// The ARJ decoders: methods 1 to 3 (LZ77 over static Huffman blocks) and 4 (LZ77 with
// fixed-width codes). Each reads the member's compressed bytes from `in` and writes exactly
// `original_size` bytes to `out`, or fewer when the data ends, is damaged, `out` refuses more or
// `cancelled` turns true. Returns true when the whole member was decoded.
#pragma once

#include <cstdint>
#include <functional>

#include "scan/archive/byte_source.h"

namespace tarnex {
namespace archive {

using ArjSink = std::function<bool(const uint8_t* data, size_t n)>;

bool ArjDecodeHuffman(RangeReader& in, uint64_t original_size, const ArjSink& out,
                      const bool& cancelled);
bool ArjDecodeFastest(RangeReader& in, uint64_t original_size, const ArjSink& out,
                      const bool& cancelled);

}  // namespace archive
}  // namespace tarnex
