#include "message_text.h"

namespace zlmsg {

namespace {
enum class Last { kNone, kSpace, kCr, kLf, kMark, kOther };
constexpr char kMark = '\n';  // no LF survives normalising, so it stands for a paragraph break
}  // namespace

std::string ReflowText(const std::string& text, size_t width) {
  std::string norm;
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
  if (width == 0) width = 1;
  size_t p = 0;
  while (p < norm.size()) {
    size_t window = norm.size() - p < width ? norm.size() - p : width;
    size_t mark = norm.find(kMark, p);
    if (mark != std::string::npos && mark < p + window) {
      out.append(norm, p, mark - p);
      out += "\r\n\r\n";
      p = mark + 1;
    } else if (p + window == norm.size()) {
      out.append(norm, p, window);
      out += "\r\n";
      p = norm.size();
    } else {
      size_t space = norm.rfind(' ', p + window - 1);
      if (space != std::string::npos && space >= p) {
        out.append(norm, p, space - p);
        p = space + 1;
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
