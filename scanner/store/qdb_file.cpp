#include "store/qdb_file.h"

#include <algorithm>
#include <memory>

#include "platform/files.h"

namespace qdb {

bool SeekTo(std::FILE* f, int64_t pos) {
  if (pos < 0 || pos > 0x7FFFFFFF) return false;
  return std::fseek(f, static_cast<long>(pos), SEEK_SET) == 0;
}

int64_t FileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return size;
}

CopyResult CopySection(std::FILE* in, int64_t length, std::FILE* out, const PasswordKeys* keys,
                       std::vector<uint8_t>* keep, platform::FileStatus* written) {
  const size_t chunk = keys ? CipherChunkSize(length) : 65536;
  std::vector<uint8_t> buf(
      static_cast<size_t>(std::min<int64_t>(chunk, std::max<int64_t>(length, 1))));
  int64_t left = length;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
    if (std::fread(buf.data(), 1, n, in) != n) return CopyResult::kShortRead;
    if (keys) CipherChunk(buf.data(), n, keys->seed);
    if (out) {
      const platform::FileStatus status = platform::WriteAll(out, buf.data(), n);
      if (!status) {
        if (written) *written = status;
        return CopyResult::kWriteFailed;
      }
    }
    if (keep) keep->insert(keep->end(), buf.begin(), buf.begin() + n);
    left -= static_cast<int64_t>(n);
  }
  return CopyResult::kOk;
}

platform::FileStatus MoveFileOver(const std::string& source, const std::string& target) {
  if (platform::RenameOver(source, target)) return platform::FileStatus();
  // Another file system: the copy goes to a new file beside the target, which then replaces the
  // target in one step. Writing into the target itself would destroy it when the copy fails
  // part-way (disk full, file-size limit).
  const size_t base = platform::NameStart(target);
  const std::string folder =
      base > 0 ? target.substr(0, base) : std::string(".") + platform::kPathSeparator;
  platform::FileStatus status;
  const std::string work = platform::MakeTempFile(folder, "QDD", &status);
  if (work.empty()) return status;
  {
    std::unique_ptr<std::FILE, FileCloser> in(platform::OpenFile(source, "rb", false, &status));
    std::unique_ptr<std::FILE, FileCloser> out(in ? platform::OpenFile(work, "wb", true, &status)
                                                  : nullptr);
    if (out) {
      const int64_t size = FileSize(in.get());
      const CopyResult r = size < 0 ? CopyResult::kShortRead
                                    : CopySection(in.get(), size, out.get(), nullptr, nullptr,
                                                  &status);
      if (r == CopyResult::kOk) {
        status = platform::CloseFile(out.release());
      } else if (status) {
        status.kind = platform::kFailOther;  // the source could not be read whole
      }
    }
  }
  if (status) status = platform::RenameOver(work, target);
  if (!status) {
    platform::RemoveFile(work);
    return status;
  }
  platform::RemoveFile(source);
  return status;
}

}  // namespace qdb
