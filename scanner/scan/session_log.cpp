#include "scan/session_log.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/file_read.h"
#include "platform/files.h"
#include "platform/local_clock.h"
#include "platform/text_lines.h"
#include "platform/unique.h"

namespace tarnex {
namespace {

using FilePtr = platform::UniqueFile;

FilePtr OpenFile(const std::string& path, const char* mode) {
  return FilePtr(std::fopen(path.c_str(), mode));
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  FilePtr out = OpenFile(path, "wb");
  if (!out) return false;
  const bool ok = std::fwrite(content.data(), 1, content.size(), out.get()) == content.size();
  return std::fflush(out.get()) == 0 && ok;
}

// Lines end at CR LF, LF or CR; a break at the very end does not start another line.
}  // namespace

void SessionLog::WriteLog(const std::string& message) const {
  if (!enabled || filename.empty()) return;
  FilePtr file = OpenFile(filename, "ab");
  if (!file) return;
  const std::string line = "[" + platform::LocalDateTimeText() + "] " + message + "\r\n";
  std::fwrite(line.data(), 1, line.size(), file.get());
  std::fflush(file.get());
}

void WriteLog(const logoptionsrec& logoptions, const std::string& message) {
  SessionLog log;
  log.enabled = logoptions.log;
  log.filename = logoptions.filename;
  log.WriteLog(message);
}

bool TrimSessionLog(const std::string& filename, bool restrict, int K, TrimProgress* progress) {
  if (!restrict || filename.empty()) return true;
  std::string content;
  {
    platform::SharedReadFile probe = platform::SharedReadFile::Open(filename, nullptr);
    if (!probe.is_open()) return true;  // no log yet: nothing to trim
  }
  if (!platform::ReadWholeFile(filename, &content)) return false;
  std::vector<std::string> lines = platform::SplitLines(content);

  long long total = 0;
  for (const std::string& line : lines) total += static_cast<long long>(line.size());
  const long long limit = static_cast<long long>(K) * 1024;
  if (progress) progress->SetMax(static_cast<long>(std::llabs(total - limit)));

  size_t first = 0;
  while (total >= limit && first < lines.size()) {
    if (progress) progress->Step(static_cast<long>(lines[first].size()));
    total -= static_cast<long long>(lines[first].size());
    ++first;
  }

  std::string kept;
  for (size_t i = first; i < lines.size(); ++i) kept += lines[i] + "\r\n";
  // The trimmed log is written beside the old one and then replaces it in one step, so a failure
  // part way leaves the whole old log rather than a truncated one.
  const std::string fresh = filename + ".new";
  if (WriteWholeFile(fresh, kept) && platform::RenameOver(fresh, filename)) return true;
  platform::RemoveFile(fresh);
  return WriteWholeFile(filename, kept);
}

}  // namespace tarnex
