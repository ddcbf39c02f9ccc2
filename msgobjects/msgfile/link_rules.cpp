#include "link_rules.h"

#include <cctype>
#include <cstdio>

namespace zlmsg {

namespace {
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

bool IsProgramLink(const std::string& url) { return Upper(url).find(".EXE") != std::string::npos; }

bool IsWebAddress(const std::string& url) {
  std::string u = Upper(url);
  for (const char* scheme : {"HTTP://", "HTTPS://", "FTP://"}) {
    size_t n = std::char_traits<char>::length(scheme);
    if (u.size() > n && u.compare(0, n, scheme) == 0) return true;
  }
  return false;
}

std::string EscapeWebAddress(const std::string& url) {
  std::string out;
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

bool RunsCode(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return true;
  std::string ext = Upper(path.substr(dot + 1));
  // Trailing dots and spaces are ignored when a file is opened.
  while (!ext.empty() && (ext.back() == '.' || ext.back() == ' ')) ext.pop_back();
  static const char* const kCode[] = {
      "EXE", "COM", "BAT", "CMD", "PIF", "SCR", "LNK", "URL", "VBS", "VBE", "JS",  "JSE",
      "WSF", "WSH", "WSC", "HTA", "MSI", "MSP", "MST", "CPL", "REG", "INF", "SCF", "JAR",
      "PS1", "SHS", "SHB", "CHM", "HLP", "DLL", "OCX", "SYS", "DRV", "APPLICATION", "GADGET",
      "MSC", "SCT", "XBAP", "PSC1", "APPREF-MS", "SETTINGCONTENT-MS", ""};
  for (const char* k : kCode)
    if (ext == k) return true;
  return false;
}

std::vector<std::string> SplitCommandLine(const std::string& command) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < command.size() && parts.size() < 100) {
    while (i < command.size() && command[i] == ' ') ++i;
    if (i == command.size()) break;
    std::string part;
    if (command[i] == '"') {
      size_t end = command.find('"', i + 1);
      if (end == std::string::npos) end = command.size();
      part = command.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      size_t end = command.find(' ', i);
      if (end == std::string::npos) end = command.size();
      part = command.substr(i, end - i);
      i = end;
    }
    parts.push_back(part);
  }
  return parts;
}

std::string BrowserCommandLine(const std::string& registered_command, const std::string& url) {
  std::vector<std::string> parts = SplitCommandLine(registered_command);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && parts[i].find("%1") != std::string::npos) continue;
    if (!out.empty()) out += ' ';
    out += parts[i].find(' ') != std::string::npos ? "\"" + parts[i] + "\"" : parts[i];
  }
  out += " \"" + EscapeWebAddress(url) + "\"";
  return out;
}

}  // namespace zlmsg
