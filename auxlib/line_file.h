// The line file object behind auxlib's exports: five fixed-capacity text fields and a list of
// trimmed lines, parsed from and rendered to bytes. File access lives in auxlib_win.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace auxlib {

// Windows error codes, the library's only results.
enum Code : uint32_t {
  kOk = 0,
  kFileNotFound = 2,
  kAccessDenied = 5,
  kInvalidAccess = 12,
  kInvalidData = 13,
  kOutOfMemory = 14,
};

constexpr int kFieldCount = 5;
// Capacities with the closing NUL: the file name, then four short texts.
constexpr size_t kFieldCapacity[kFieldCount] = {260, 48, 48, 48, 48};
// Longest line, before trimming and without its line break.
constexpr size_t kMaxLine = 2047;

// Splits text at LF (a CR before it belongs to the break), trims each line and checks its
// length; a final line without a break counts, an empty text has no lines. On error out is
// left untouched.
Code ParseLines(const char* data, size_t size, std::vector<std::string>* out);
// Each line followed by CR LF.
std::string RenderLines(const std::vector<std::string>& lines);
// Blanks and control characters (bytes up to 0x20) taken off both ends.
std::string Trim(const std::string& s);

class LineFile {
 public:
  Code SetField(int index, const char* text);
  Code GetField(int index, char* buffer, size_t size) const;
  // Takes freshly parsed lines, handing each to the per-line operation first.
  template <typename Proc>
  void Adopt(std::vector<std::string>&& lines, Proc&& proc) {
    for (const std::string& l : lines) proc(l);
    lines_ = std::move(lines);
  }
  Code AddLine(const char* line);
  const std::vector<std::string>& lines() const { return lines_; }
  const char* file_name() const { return fields_[0].c_str(); }

 private:
  std::string fields_[kFieldCount];
  std::vector<std::string> lines_;
};

// Copies text with its NUL into a caller's buffer; refuses (13) rather than cutting.
Code CopyOut(const std::string& text, char* buffer, size_t size);

}  // namespace auxlib
