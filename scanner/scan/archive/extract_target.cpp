#include "scan/archive/extract_target.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "scan/archive/member_names.h"

namespace tarnex {
namespace archive {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kMaxExtension = 32;

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// The extension as Windows would see it (trailing dots and spaces dropped), without the dot;
// "" when it holds anything but plain printable characters a name may carry.
std::string SafeExtension(const std::string& stored) {
  std::string name = MemberBaseName(stored);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > kMaxExtension) return "";
  for (unsigned char c : ext) {
    if (c <= 0x20 || c >= 0x7F || std::strchr("<>:\"|?*/\\", c) != nullptr) return "";
  }
  return ext;
}

}  // namespace

std::string SubstituteMemberName(const std::string& stored, uint32_t serial) {
  char number[16];
  std::snprintf(number, sizeof number, "%05u", static_cast<unsigned>(serial));
  const std::string ext = SafeExtension(stored);
  return "tx$member" + std::string(number) + (ext.empty() ? "" : "." + ext);
}

bool ExtractTarget::Tried() {
  if (tried_ >= limits_.entries) {
    NoteShortfall("more than " + std::to_string(limits_.entries) + " entries");
    return false;
  }
  ++tried_;
  return true;
}

bool ExtractTarget::full() {
  if (created_ >= limits_.members) {
    NoteShortfall("more than " + std::to_string(limits_.members) + " members to unpack");
    return true;
  }
  if (bytes_ >= limits_.archive_bytes) {
    const uint64_t cap = limits_.archive_bytes;
    NoteShortfall("more than " +
                  (cap >= (1u << 20) ? std::to_string(cap >> 20) + " MB"
                                     : std::to_string(cap) + " bytes") +
                  " to unpack");
    return true;
  }
  return false;
}

void ExtractTarget::NoteShortfall(const std::string& why) {
  if (shortfalls_++ == 0) shortfall_ = why;
}

bool ExtractTarget::in_memory() const {
  return examine && limits_.member_bytes < kBufferSize;
}

std::unique_ptr<MemberOutput> ExtractTarget::Create(const std::string& stored_name) {
  if (full()) return nullptr;
  std::unique_ptr<MemberOutput> out(new MemberOutput(*this));
  if (in_memory()) {
    // The head stays in the buffer until Finish hands it over: no name, no file.
    ++created_;
    out->capacity_ = static_cast<size_t>(limits_.member_bytes + 1);
    out->buffer_.reset(new char[out->capacity_]);
    out->memory_ = true;
    return out;
  }
  auto made = [&](const std::string& name) {
    out->path_ = folder_ + kSep + name;
    return out->file_.Create(out->path_);
  };
  // Its own safe name first; a name refused or taken goes to the substitutes.
  const std::string safe = SafeMemberName(stored_name);
  platform::CreateResult r = safe.empty() ? platform::CreateResult::kExists : made(safe);
  // Each substitute taken is a file of this folder, so the search ends within created_ + 1 tries.
  for (int attempt = 0; r != platform::CreateResult::kCreated && attempt <= created_; ++attempt) {
    r = made(SubstituteMemberName(stored_name, ++serial_));
    if (r == platform::CreateResult::kFailed) break;
  }
  if (r != platform::CreateResult::kCreated) {
    NoteShortfall("member " + stored_name + " could not be written");
    return nullptr;
  }
  ++created_;
  // A member cut at the fingerprint's length needs no more room than that.
  out->capacity_ = static_cast<size_t>(std::min<uint64_t>(kBufferSize, limits_.member_bytes + 1));
  out->buffer_.reset(new char[out->capacity_]);
  return out;
}

MemberOutput::~MemberOutput() {
  if (!finished_) {
    Flush();
    file_.Close();
  }
}

bool MemberOutput::Flush() {
  if (memory_) return true;  // the buffer holds the whole head
  if (buffered_ > 0 && !failed_ && !file_.Write(buffer_.get(), buffered_)) {
    failed_ = true;
    target_.NoteShortfall("a member could not be written to " + target_.folder_);
  }
  buffered_ = 0;
  return !failed_;
}

bool MemberOutput::Write(const void* data, size_t n) {
  if (failed_) return false;
  const uint64_t member_room = target_.limits_.member_bytes - written_;
  const uint64_t archive_room = target_.limits_.archive_bytes > target_.bytes_
                                    ? target_.limits_.archive_bytes - target_.bytes_
                                    : 0;
  // A member cut by the archive's cap before its own is not written as far as it should be.
  if (archive_room < member_room && n > archive_room) target_.full();
  const uint64_t room = std::min(member_room, archive_room);
  const size_t take = static_cast<size_t>(std::min<uint64_t>(n, room));
  const char* p = static_cast<const char*>(data);
  size_t left = take;
  while (left > 0) {
    const size_t part = std::min(left, capacity_ - buffered_);
    std::memcpy(buffer_.get() + buffered_, p, part);
    buffered_ += part;
    p += part;
    left -= part;
    if (buffered_ == capacity_ && !Flush()) return false;
  }
  written_ += take;
  target_.bytes_ += take;
  return take == n;
}

void MemberOutput::Finish() {
  if (finished_) return;
  finished_ = true;
  ++target_.unpacked_;
  if (memory_) {
    target_.examine(buffer_.get(), buffered_);
    return;
  }
  Flush();
  file_.Close();
  if (target_.finished) target_.finished(path_);
}

}  // namespace archive
}  // namespace tarnex
