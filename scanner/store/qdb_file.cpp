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
                       std::vector<uint8_t>* keep) {
  const size_t chunk = keys ? CipherChunkSize(length) : 65536;
  std::vector<uint8_t> buf(
      static_cast<size_t>(std::min<int64_t>(chunk, std::max<int64_t>(length, 1))));
  int64_t left = length;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buf.size())));
    if (std::fread(buf.data(), 1, n, in) != n) return CopyResult::kShortRead;
    if (keys) CipherChunk(buf.data(), n, keys->seed);
    if (out && std::fwrite(buf.data(), 1, n, out) != n) return CopyResult::kWriteFailed;
    if (keep) keep->insert(keep->end(), buf.begin(), buf.begin() + n);
    left -= static_cast<int64_t>(n);
  }
  return CopyResult::kOk;
}

bool MoveFileOver(const std::string& source, const std::string& target) {
  if (platform::RenameOver(source, target)) return true;
  // Another file system: the copy goes to a new file beside the target, which then replaces the
  // target in one step. Writing into the target itself would destroy it when the copy fails
  // part-way (disk full, file-size limit).
  size_t base = target.size();
  while (base > 0 && !platform::IsPathSeparator(target[base - 1])) --base;
  const std::string folder = base > 0 ? target.substr(0, base) : std::string(".") +
                                                                      platform::PathSeparator();
  const std::string work = platform::MakeTempFile(folder, "QDD");
  if (work.empty()) return false;
  bool ok = false;
  {
    std::unique_ptr<std::FILE, FileCloser> in(platform::OpenFile(source, "rb", false));
    std::unique_ptr<std::FILE, FileCloser> out(in ? platform::OpenFile(work, "wb", true) : nullptr);
    const int64_t size = in && out ? FileSize(in.get()) : -1;
    ok = size >= 0 && CopySection(in.get(), size, out.get(), nullptr, nullptr) == CopyResult::kOk &&
         std::fclose(out.release()) == 0;
  }
  if (!ok || !platform::RenameOver(work, target)) {
    platform::RemoveFile(work);
    return false;
  }
  platform::RemoveFile(source);
  return true;
}

}  // namespace qdb
