/*
 * Writes a tree out as lines and reads such lines back in two steps. The export recurses through
 * the keys with the dotted path so far, a key's values before its subkeys. Reading first cuts the
 * bytes into entries without touching a tree, so a caller can look at where the parse stopped
 * before ImportText changes anything. Entries found before a stop are kept in the result.
 */
#include "text_form.h"

#include <algorithm>
#include <cstdio>

#include "ansi_text.h"

namespace zlmsg {

namespace {

void ExportKey(std::string& out, const TreeKey& key, const std::string& path,
               const IncludeValueFn& include) {
  for (const auto& v : key.values) {
    if (NamesEqual(v.name, kReferenceCount)) continue;
    if (include && !include(v.name)) continue;
    std::string line;
    if (v.type == kRegDword) {
      char hex[16];
      // The cast matches %lX whatever type uint32_t is. 255 becomes 0x000000FF, the ten characters
      // ParseLine needs to read it back as a number.
      std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(ValueDword(v)));
      line = hex;
    } else if (v.type == kRegSz) {
      std::string text = ValueText(v);
      if (text.empty()) continue;
      line = AnsiToUtf8(text);
    } else {
      continue;
    }
    out += path + v.name + "=" + line + "\r\n";
  }
  for (const auto& s : key.subkeys) ExportKey(out, s.key, path + s.name + ".", include);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Cuts a line at every "=": the first piece is the name, the second the value; runs of "=" count
// as one cut and cuts at either end give no piece.
bool SplitLine(const std::string& line, std::string& name, std::string& value) {
  std::vector<std::string> pieces;
  size_t i = 0;
  // "a=b=c" gives a and b and drops c; "a=" has one piece only, so the caller skips the line.
  while (i < line.size() && pieces.size() < 2) {
    while (i < line.size() && line[i] == '=') ++i;
    if (i == line.size()) break;
    size_t end = line.find('=', i);
    if (end == std::string::npos) end = line.size();
    pieces.push_back(line.substr(i, end - i));
    i = end;
  }
  if (pieces.size() < 2) return false;
  name = pieces[0];
  value = pieces[1];
  return true;
}

void ParseLine(const std::string& raw, TextParse& out) {
  size_t start = 0;
  while (start < raw.size() && IsSpace(raw[start])) ++start;
  if (start == raw.size() || raw[start] == ';') return;
  TextEntry e;
  std::string value;
  if (!SplitLine(raw.substr(start), e.name, value)) return;
  // Only this exact length counts as a number, so "0x1F" stays text.
  if (value.size() == 10 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    // Eight hex digits; a digit that is not hex ends the number there.
    e.is_dword = true;
    for (size_t k = 2; k < 10 && HexDigit(value[k]) >= 0; ++k)
      e.dword = (e.dword << 4) | uint32_t(HexDigit(value[k]));
  } else {
    e.text = value;
  }
  out.entries.push_back(std::move(e));
}

}  // namespace

std::string ExportText(const TreeKey& root, const IncludeValueFn& include) {
  std::string out;
  ExportKey(out, root, "", include);
  return out;
}

TextParse ParseText(const char* data, size_t size) {
  TextParse out;
  size_t pos = 0;
  // Line numbers for messages count LF-ended lines, as an editor shows them.
  auto line_no = [&] { return size_t(std::count(data, data + pos, '\n')) + 1; };
  while (pos < size) {
    size_t end = pos;
    while (end < size && data[end] != '\r' && data[end] != '\n' && data[end] != 0x16) ++end;
    // Tested before the check for a missing break, so an overlong tail reports kLongLine. The
    // break is counted: 1022 bytes pass, 1023 do not.
    if (end - pos + 1 >= kMaxTextLine) {
      out.stop = TextStop::kLongLine;
      out.stop_line = line_no();
      return out;
    }
    if (end == size) {
      out.stop = TextStop::kUnterminatedLastLine;
      out.stop_line = line_no();
      return out;
    }
    ParseLine(std::string(data + pos, end - pos), out);
    // Steps over one break byte only; the LF of a CR LF then ends an empty line, which ParseLine
    // ignores.
    pos = end + 1;
  }
  return out;
}

std::string PrefixedName(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "." + name;
}

void ImportText(TreeKey& root, const TextParse& parsed, const std::string& prefix) {
  // Without a prefix nothing is deleted: the lines go over what the tree holds, and for a repeated
  // name the last line wins.
  if (!prefix.empty()) DeleteDotted(root, prefix);
  for (const auto& e : parsed.entries) {
    std::string name = PrefixedName(prefix, e.name);
    if (e.is_dword)
      SetDottedDword(root, name, e.dword);
    else
      SetDottedString(root, name, e.text);
  }
}

}  // namespace zlmsg
