// Reading and writing the binary form of a message file (layout in storage_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage_tree.h"

namespace zlmsg {

enum class ReadStatus {
  kOk,
  kBadMagic,   // not a message file; nothing read
  kTruncated,  // ended inside a record; the complete records before it were kept
  kTooDeep,    // keys nested deeper than kMaxKeyDepth; the records before it were kept
  kTooLarge,   // a name longer than the registry allows, or a file over kMaxFileSize
};

const char* ReadStatusText(ReadStatus s);

// A file that ends early is read as far as it goes: its complete records stand, and a count that
// could not be read counts as 0. Only a wrong signature and the limits on hostile input refuse it.
inline bool Readable(ReadStatus s) {
  return s == ReadStatus::kOk || s == ReadStatus::kTruncated;
}

// Reads a whole file's bytes into root (which should be empty). Every record that was complete
// before a failure stays in the tree, as the registry store keeps the values it had set.
ReadStatus ReadBinary(const uint8_t* data, size_t size, TreeKey& root);

// Writes the tree as a file, leaving out every "Reference Count" value.
std::vector<uint8_t> WriteBinary(const TreeKey& root);

}  // namespace zlmsg
