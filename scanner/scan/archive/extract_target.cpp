#include "scan/archive/extract_target.h"

#include <algorithm>
#include <cstring>

#include "scan/archive/member_names.h"

namespace tarnex {
namespace archive {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// "name.exe" -> "name~2.exe": keeps the extension, so the file still looks like what it is.
std::string Numbered(const std::string& name, int n) {
  const size_t dot = name.rfind('.');
  const std::string suffix = "~" + std::to_string(n);
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

std::unique_ptr<MemberOutput> ExtractTarget::Create(const std::string& stored_name) {
  if (full()) return nullptr;
  const std::string name = SafeMemberName(stored_name);
  if (name.empty()) return nullptr;
  std::unique_ptr<MemberOutput> out(new MemberOutput(*this));
  for (int n = 1; n <= 100; ++n) {
    const std::string candidate = n == 1 ? name : Numbered(name, n);
    if (candidate.size() > 255) return nullptr;
    const CreateResult r = out->file_.Create(folder_ + kSep + candidate);
    if (r == CreateResult::kCreated) {
      ++created_;
      out->buffer_.reset(new char[kBufferSize]);
      return out;
    }
    if (r == CreateResult::kFailed) return nullptr;
  }
  return nullptr;
}

MemberOutput::~MemberOutput() {
  if (!finished_) {
    Flush();
    file_.Close();
  }
}

bool MemberOutput::Flush() {
  if (buffered_ > 0 && !failed_ && !file_.Write(buffer_.get(), buffered_)) failed_ = true;
  buffered_ = 0;
  return !failed_;
}

bool MemberOutput::Write(const void* data, size_t n) {
  if (failed_) return false;
  const uint64_t member_room = target_.limits_.member_bytes - written_;
  const uint64_t archive_room = target_.limits_.archive_bytes > target_.bytes_
                                    ? target_.limits_.archive_bytes - target_.bytes_
                                    : 0;
  const uint64_t room = std::min(member_room, archive_room);
  const size_t take = static_cast<size_t>(std::min<uint64_t>(n, room));
  const char* p = static_cast<const char*>(data);
  size_t left = take;
  while (left > 0) {
    const size_t part = std::min(left, kBufferSize - buffered_);
    std::memcpy(buffer_.get() + buffered_, p, part);
    buffered_ += part;
    p += part;
    left -= part;
    if (buffered_ == kBufferSize && !Flush()) return false;
  }
  written_ += take;
  target_.bytes_ += take;
  return take == n;
}

void MemberOutput::Finish() {
  if (finished_) return;
  finished_ = true;
  Flush();
  file_.Close();
  ++target_.unpacked_;
}

}  // namespace archive
}  // namespace tarnex
