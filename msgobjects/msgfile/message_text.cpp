#include "message_text.h"

#include <cstring>

namespace zlmsg {

namespace {
enum class Last { kNone, kSpace, kCr, kLf, kMark, kOther };
constexpr char kMark = '\n';  // no LF survives normalising, so it stands for a paragraph break
}  // namespace

std::string ReflowText(const std::string& text, size_t width) {
  std::string norm;
  norm.reserve(text.size());
  Last last = Last::kNone;
  for (char c : text) {
    if (c == '\t') {
      norm += ' ';
      last = Last::kSpace;
    } else if (c == '\r') {
      if (last == Last::kCr || last == Last::kMark) {
        norm += kMark;
        last = Last::kMark;
      } else if (last != Last::kSpace) {
        norm += ' ';
        last = Last::kCr;
      }
    } else if (c == '\n') {
      if (last == Last::kCr) continue;
      if (last == Last::kLf || last == Last::kMark) {
        norm += kMark;
        last = Last::kMark;
      } else if (last != Last::kSpace) {
        norm += ' ';
        last = Last::kLf;
      }
    } else {
      norm += c;
      last = c == ' ' ? Last::kSpace : Last::kOther;
    }
  }
  std::string out;
  out.reserve(norm.size() + norm.size() / 32 + 2);
  if (width == 0) width = 1;
  // Each line looks only within its own window, at most `width` bytes: the text is read a bounded
  // number of times whatever its length, and a line without a blank costs no search back.
  const char* const text_start = norm.data();
  size_t p = 0;
  while (p < norm.size()) {
    size_t window = norm.size() - p < width ? norm.size() - p : width;
    const char* start = text_start + p;
    const void* mark = std::memchr(start, kMark, window);
    if (mark) {
      size_t end = size_t(static_cast<const char*>(mark) - text_start);
      out.append(norm, p, end - p);
      out += "\r\n\r\n";
      p = end + 1;
    } else if (p + window == norm.size()) {
      out.append(norm, p, window);
      out += "\r\n";
      p = norm.size();
    } else {
      size_t space = p + window;
      while (space > p && norm[space - 1] != ' ') --space;
      if (space > p) {
        out.append(norm, p, space - 1 - p);
        p = space;
      } else {
        out.append(norm, p, window);
        p += window;
      }
      out += "\r\n";
    }
  }
  return out;
}

std::string MessageAsText(const MessageContent& m) {
  std::string out = m.subject + "\r\n\r\n" + ReflowText(m.body);
  for (const auto& link : m.links) {
    if (!link) continue;
    out += "\r\n\r\n" + ReflowText(link->title) + "\r\n" + ReflowText(link->url);
  }
  return out;
}

}  // namespace zlmsg
