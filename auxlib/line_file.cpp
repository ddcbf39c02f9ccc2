/*
 * Converts between file bytes and a list of lines, and checks every text before it enters or
 * leaves the object. Parsing collects into a local list and hands it over only after the last line
 * has passed; the setters likewise check first and assign afterwards. Fields and lines are both
 * copied out through the same bounds-checked routine.
 */
#include "line_file.h"

#include <cstring>

namespace auxlib {

std::string Trim(const std::string& s) {
  // Narrows the half-open range b to e; a text of blanks only ends with b equal to e and gives an
  // empty string. Comparing as unsigned keeps bytes from 0x80 up from looking negative and being
  // trimmed.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

Code ParseLines(const char* data, size_t size, std::vector<std::string>* out) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < size) {
    const void* lf = std::memchr(data + pos, '\n', size - pos);
    size_t end = lf ? size_t(static_cast<const char*>(lf) - data) : size;
    size_t next = lf ? end + 1 : size;
    // In "a\r\nb" end moves from 2 to 1, while next is already fixed at 3.
    if (end > pos && data[end - 1] == '\r' && lf) --end;
    size_t len = end - pos;
    // Too long, or a NUL that a C string cannot carry: the file is not what we can keep.
    if (len > kMaxLine || std::memchr(data + pos, '\0', len)) return kInvalidData;
    lines.push_back(Trim(std::string(data + pos, len)));
    pos = next;
  }
  *out = std::move(lines);
  return kOk;
}

std::string RenderLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

Code CopyOut(const std::string& text, char* buffer, size_t size) {
  if (!buffer) return kInvalidAccess;
  if (text.size() + 1 > size) {
    // With size 0 not even the NUL may be written.
    if (size) buffer[0] = '\0';
    return kInvalidData;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return kOk;
}

Code LineFile::SetField(int index, const char* text) {
  if (index < 0 || index >= kFieldCount || !text) return kInvalidAccess;
  size_t len = std::strlen(text);
  if (len + 1 > kFieldCapacity[index]) return kInvalidData;
  fields_[index].assign(text, len);
  return kOk;
}

Code LineFile::GetField(int index, char* buffer, size_t size) const {
  if (index < 0 || index >= kFieldCount) return kInvalidAccess;
  return CopyOut(fields_[index], buffer, size);
}

Code LineFile::AddLine(const char* line) {
  if (!line) return kInvalidAccess;
  size_t len = std::strlen(line);
  // The line is stored untrimmed, so outer blanks disappear once it is written and read back.
  if (len > kMaxLine || std::strpbrk(line, "\r\n")) return kInvalidData;
  lines_.emplace_back(line, len);
  return kOk;
}

}  // namespace auxlib
