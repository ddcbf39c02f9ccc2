// File plumbing shared by the store's reader and writer (internal).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/unique.h"
#include "store/qdb_cipher.h"

namespace qdb {

using FileCloser = platform::FileCloser;

bool SeekTo(std::FILE* f, int64_t pos);
int64_t FileSize(std::FILE* f);  // -1 when unknown; leaves the position at 0

enum class CopyResult { kOk, kShortRead, kWriteFailed };

// Copies `length` bytes from in to out (either may be null: no output / keep only), enciphering
// or deciphering with keys when given, in the cipher's chunks. With keep, the plain bytes are
// also appended there. A failed write says why in *written.
CopyResult CopySection(std::FILE* in, int64_t length, std::FILE* out, const PasswordKeys* keys,
                       std::vector<uint8_t>* keep, platform::FileStatus* written = nullptr);

// Moves source over target in one step; when the system refuses (another file system), copies the
// contents to a new file in the target's folder, moves that over the target and deletes the
// source. False when both fail: the target is then as it was and the source still exists.
platform::FileStatus MoveFileOver(const std::string& source, const std::string& target);

}  // namespace qdb
