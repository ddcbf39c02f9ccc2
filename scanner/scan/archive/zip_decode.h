// Decoders for the ZIP methods beyond stored and deflate that archivers offer: Deflate64 (9),
// LZMA (14) and BZip2 (12). Each reads a member's packed bytes from `in` and hands the unpacked
// bytes to `out` until the data ends, `out` refuses more or `cancelled` turns true. Hostile data is a
// result, never a crash: every field is checked and memory follows what is actually unpacked.
#pragma once

#include <cstdint>

#include "scan/archive/arj_decode.h"
#include "scan/archive/byte_source.h"

namespace tarnex {
namespace archive {

enum class DecodeResult {
  kEnd,      // the whole member was unpacked
  kStopped,  // `out` refused more or the scan was cancelled
  kCorrupt,  // the data is damaged or cut short
};

// A ZIP LZMA member: its own 4-byte header, the 5 property bytes, then the range-coded data.
// `size` is the unpacked size when known (UINT64_MAX when not); an end marker also ends it.
DecodeResult ZipDecodeLzma(RangeReader& in, uint64_t size, const ArjSink& out,
                           const bool& cancelled);

// Deflate64: deflate with a 64 KB window, length code 285 as 3 plus 16 extra bits and
// distance codes 30 and 31.
DecodeResult ZipDecodeDeflate64(RangeReader& in, const ArjSink& out, const bool& cancelled);

// A BZip2 stream ("BZh1".."BZh9" and its blocks), block checksums verified.
DecodeResult ZipDecodeBzip2(RangeReader& in, const ArjSink& out, const bool& cancelled);

}  // namespace archive
}  // namespace tarnex
