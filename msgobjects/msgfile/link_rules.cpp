/*
 * Decides what a message's link may open and prepares the text that opens it. ClassifyLink trims
 * the link, sorts it by scheme and returns a web, mail, program or document target, or an empty
 * LinkTarget when it refuses. File addresses pass through FileAddressPath, and they and plain
 * paths end in Document, which asks RunsCode about the extension. FileTypeRunsCode judges a
 * registered file type, and BrowserCommandLine builds a browser call; both rest on
 * SplitCommandLine. Names are compared in upper case, and no state is kept between calls.
 */
#include "link_rules.h"

#include <cctype>
#include <cstdio>

namespace zlmsg {

namespace {
std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 0x7F can be; hence the
  // cast.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

// Matches ".EXE" anywhere, so "tool.exe -a" counts as well as "tool.exe".
bool IsProgramLink(const std::string& url) { return Upper(url).find(".EXE") != std::string::npos; }

bool IsWebAddress(const std::string& url) {
  std::string u = Upper(url);
  for (const char* scheme : {"HTTP://", "HTTPS://", "FTP://"}) {
    size_t n = std::char_traits<char>::length(scheme);
    if (u.size() > n && u.compare(0, n, scheme) == 0) return true;
  }
  return false;
}

// Works byte by byte: a space becomes %20 and a quote %22. The percent sign itself is left alone,
// so existing escapes survive and escaping twice gives the same text as escaping once.
std::string EscapeWebAddress(const std::string& url) {
  std::string out;
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      // Holds the percent sign, two digits and the terminating null.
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
  // A name without an extension counts as code. In "C:\a.b\readme" the last dot belongs to the
  // folder, so this applies there too.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return true;
  std::string ext = Upper(path.substr(dot + 1));
  // Trailing dots and spaces are ignored when a file is opened.
  while (!ext.empty() && (ext.back() == '.' || ext.back() == ' ')) ext.pop_back();
  // The empty last entry catches names whose extension vanishes once trimmed, such as "notes.".
  static const char* const kCode[] = {
      "EXE", "COM", "BAT", "CMD", "PIF", "SCR", "LNK", "URL", "VBS", "VBE", "JS",  "JSE",
      "WSF", "WSH", "WSC", "HTA", "MSI", "MSP", "MST", "CPL", "REG", "INF", "SCF", "JAR",
      "PS1", "SHS", "SHB", "CHM", "HLP", "DLL", "OCX", "SYS", "DRV", "APPLICATION", "GADGET",
      "MSC", "SCT", "XBAP", "PSC1", "APPREF-MS", "SETTINGCONTENT-MS", ""};
  for (const char* k : kCode)
    if (ext == k) return true;
  return false;
}

namespace {

bool IsBlank(unsigned char c) {
  return c <= 0x20 || c == 0x7F;
}

// The shell drops surrounding quotes and blanks, and a path's trailing dots and blanks: they go
// before anything is judged, so that the judged text is the opened one.
std::string Trimmed(const std::string& s) {
  // Dots are dropped only at the end, so a relative path such as "..\a.txt" keeps its start. Text
  // made up of blanks and quotes alone comes out empty.
  size_t b = 0, e = s.size();
  while (b < e && (IsBlank(static_cast<unsigned char>(s[b])) || s[b] == '"')) ++b;
  while (e > b &&
         (IsBlank(static_cast<unsigned char>(s[e - 1])) || s[e - 1] == '"' || s[e - 1] == '.'))
    --e;
  return s.substr(b, e - b);
}

// The scheme of an address, upper case ("" when none): a letter, then letters, digits, '+', '-'
// or '.', then a colon. A single letter before the colon is a drive, not a scheme.
std::string SchemeOf(const std::string& s) {
  size_t i = 0;
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return {};
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' ||
                          s[i] == '-' || s[i] == '.'))
    ++i;
  // "C:\x" stops at i = 1 and has no scheme; "mailto:a" stops at i = 6 and gives "MAILTO".
  if (i < 2 || i >= s.size() || s[i] != ':') return {};
  return Upper(s.substr(0, i));
}

// Gives -1 for anything but a hex digit, so callers test both digits before combining them.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path a file: address names, percent escapes decoded: file:///C:/x, file:/C:/x, file:C:/x,
// file://localhost/C:/x and file:///C|/x give C:\x; file://server/share/x gives \\server\share\x.
// False for an escape that decodes to a zero byte.
bool FileAddressPath(const std::string& address, std::string& path) {
  std::string rest;
  // Starts after the five characters of "file:". An incomplete escape, such as a final "%4", is
  // kept as it stands.
  for (size_t i = 5; i < address.size(); ++i) {
    char c = address[i];
    if (c == '%' && i + 2 < address.size() && HexDigit(address[i + 1]) >= 0 &&
        HexDigit(address[i + 2]) >= 0) {
      c = char(HexDigit(address[i + 1]) * 16 + HexDigit(address[i + 2]));
      if (c == 0) return false;
      i += 2;
    }
    // Slashes are turned after decoding, so an escaped %2F becomes a backslash as well.
    rest += c == '/' ? '\\' : c;
  }
  std::string host;
  if (rest.compare(0, 2, "\\\\") == 0) {
    size_t end = rest.find('\\', 2);
    host = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
    if (Upper(host) == "LOCALHOST") host.clear();
  }
  if (!host.empty()) {
    path = "\\\\" + host + rest;
    return true;
  }
  size_t p = 0;
  while (p < rest.size() && rest[p] == '\\') ++p;
  if (p + 1 < rest.size() && std::isalpha(static_cast<unsigned char>(rest[p])) &&
      (rest[p + 1] == ':' || rest[p + 1] == '|')) {
    path = rest.substr(p);
    path[1] = ':';
  } else {
    path = rest;  // "file:////server/share" arrives here as \\server\share already
  }
  return true;
}

LinkTarget Document(const std::string& raw) {
  // Trimmed once more because decoding a file address can uncover blanks or quotes at the ends:
  // "a.exe%20" must be judged as "a.exe".
  std::string path = Trimmed(raw);
  if (path.empty()) return {};
  // Characters no file name holds: a quote left inside, wildcards, redirections, controls.
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '|' || c == '*' ||
        c == '?')
      return {};
  if (RunsCode(path)) return {};
  return {LinkKind::kDocument, path};
}

}  // namespace

LinkTarget ClassifyLink(const std::string& url) {
  std::string text = Trimmed(url);
  if (text.empty()) return {};
  std::string scheme = SchemeOf(text);
  if (scheme == "HTTP" || scheme == "HTTPS" || scheme == "FTP") {
    // Refuses a web scheme without its slashes, such as "http:x".
    if (!IsWebAddress(text)) return {};
    return {LinkKind::kWeb, EscapeWebAddress(text)};
  }
  if (scheme == "MAILTO") {
    // "mailto:" has 7 characters, so an address has to follow it.
    if (text.size() <= 7) return {};
    return {LinkKind::kMail, EscapeWebAddress(text)};
  }
  if (scheme == "FILE") {
    std::string path;
    if (!FileAddressPath(text, path)) return {};
    return Document(path);
  }
  if (!scheme.empty()) return {};  // javascript:, vbscript:, shell:, ms-..., and the rest
  // A bare web host, as people write it: it goes to the browser like any web address.
  if (text.size() > 4 && Upper(text.substr(0, 4)) == "WWW." &&
      text.find_first_of("\\") == std::string::npos)
    return {LinkKind::kWeb, EscapeWebAddress("http://" + text)};
  // Only a bare name such as "calc.exe" becomes a program. With a folder in front, "C:\x\calc.exe"
  // goes on to Document, where RunsCode refuses it.
  if (IsProgramLink(text) && text.find_first_of("\\/:") == std::string::npos)
    return {LinkKind::kProgram, text};
  return Document(text);
}

// "C:\a\Report.Doc." gives "DOC". A name without an extension gives an empty string, where
// RunsCode would answer true.
std::string DocumentExtension(const std::string& path) {
  std::string p = path;
  while (!p.empty() && (p.back() == '.' || p.back() == ' ')) p.pop_back();
  size_t slash = p.find_last_of("\\/:");
  size_t dot = p.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Upper(p.substr(dot + 1));
}

bool FileTypeRunsCode(const std::string& type_name, const std::string& open_command,
                      bool is_shortcut) {
  if (is_shortcut) return true;
  static const char* const kCodeTypes[] = {"EXEFILE",     "COMFILE",   "BATFILE",
                                           "CMDFILE",     "PIFFILE",   "SCRFILE",
                                           "LNKFILE",     "VBSFILE",   "VBEFILE",
                                           "JSFILE",      "JSEFILE",   "WSFFILE",
                                           "WSHFILE",     "WSCFILE",   "HTAFILE",
                                           "MSI.PACKAGE", "MSI.PATCH", "REGFILE",
                                           "CPLFILE",     "INFFILE",   "INTERNETSHORTCUT",
                                           "SHELLSCRAP",  "SCRIPTLET", "JARFILE",
                                           "MSCFILE",     "SHCMDFILE", "APPLICATION.MANIFEST"};
  std::string type = Upper(type_name);
  for (const char* t : kCodeTypes)
    if (type == t) return true;
  std::vector<std::string> parts = SplitCommandLine(open_command);
  // With no open command there is no program to judge, and the type name has already been checked.
  if (parts.empty()) return false;
  std::string program = Upper(parts[0]);
  // The file is its own program.
  if (program.find("%1") != std::string::npos || program.find("%L") != std::string::npos)
    return true;
  size_t slash = program.find_last_of("\\/");
  // Only the file name is compared, so "C:\Tools\wscript.exe" matches from whatever folder it is
  // in; a bare "cmd" is completed to "CMD.EXE" first.
  std::string base = slash == std::string::npos ? program : program.substr(slash + 1);
  if (base.find('.') == std::string::npos) base += ".EXE";
  static const char* const kRunners[] = {
      "CMD.EXE",     "COMMAND.COM",  "WSCRIPT.EXE", "CSCRIPT.EXE",    "MSHTA.EXE",
      "REGEDIT.EXE", "REGEDT32.EXE", "MSIEXEC.EXE", "RUNDLL32.EXE",   "RUNDLL.EXE",
      "CONTROL.EXE", "JAVA.EXE",     "JAVAW.EXE",   "POWERSHELL.EXE", "PWSH.EXE",
      "START.EXE",   "WINE.EXE",     "CONHOST.EXE"};
  for (const char* r : kRunners)
    if (base == r) return true;
  return false;
}

// Splits at spaces and keeps a quoted part whole without its quotes: "C:\My App\b.exe" -x "%1"
// gives three parts. It stops after 100 parts.
std::vector<std::string> SplitCommandLine(const std::string& command) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < command.size() && parts.size() < 100) {
    while (i < command.size() && command[i] == ' ') ++i;
    if (i == command.size()) break;
    std::string part;
    if (command[i] == '"') {
      size_t end = command.find('"', i + 1);
      // An unclosed quote runs to the end of the text; i then lands one past the end, which the
      // loop condition also stops on.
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
    // The placeholder's part is dropped because the address is appended at the end instead; the
    // program itself, at index 0, is always kept.
    if (i > 0 && parts[i].find("%1") != std::string::npos) continue;
    if (!out.empty()) out += ' ';
    // Splitting removed the quotes, so a part containing a space gets them back.
    out += parts[i].find(' ') != std::string::npos ? "\"" + parts[i] + "\"" : parts[i];
  }
  // Escaping turns quotes and spaces into %22 and %20, so the address stays a single quoted
  // argument.
  out += " \"" + EscapeWebAddress(url) + "\"";
  return out;
}

}  // namespace zlmsg
