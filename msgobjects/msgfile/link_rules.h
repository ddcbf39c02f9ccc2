// What a footer link may start. Links come from downloaded files, so a program is started only
// when the system registers it by name, a web address reaches the browser as one argument, and
// a document path is opened only when its type does not run code.
#pragma once

#include <string>
#include <vector>

namespace zlmsg {

// The URL names a program: ".EXE" anywhere in it, in any case.
bool IsProgramLink(const std::string& url);

// http://, https:// or ftp:// followed by something.
bool IsWebAddress(const std::string& url);

// A web address with the characters that could end or split an argument (white space,
// controls, quotes and the other characters a URL never holds as they stand) percent-encoded.
std::string EscapeWebAddress(const std::string& url);

// Whether opening a file of this path's extension runs code (programs, scripts, shortcuts,
// installers, registry files ...).
bool RunsCode(const std::string& path);

// What a link text opens, decided on exactly what will be handed to the system. The text is
// normalised first (surrounding quotes, trailing quotes, blanks and dots go, as the shell drops
// them; a file: address becomes its path), then judged:
//   kWeb       http, https and ftp addresses (and a bare "www." host), percent-encoded;
//   kMail      mailto: addresses, percent-encoded;
//   kProgram   a bare program name holding ".EXE", started only when registered under App Paths;
//   kDocument  a path whose extension does not run code (its registered type is judged apart);
//   kRefused   any other scheme, a path that runs code, a text that is no usable path.
// A mail or web address is never a program link, whatever its host ends in.
enum class LinkKind { kRefused, kWeb, kMail, kProgram, kDocument };
struct LinkTarget {
  LinkKind kind = LinkKind::kRefused;
  std::string target;  // what to hand to the system (or to look up, for a program)
};
LinkTarget ClassifyLink(const std::string& url);

// The extension of a document path, upper case, without its dot ("" when none).
std::string DocumentExtension(const std::string& path);

// Whether a registered file type runs code when opened: a type the system keeps for programs,
// scripts, shortcuts and installers, a shortcut type ("IsShortcut"), or an open command that runs
// the file itself ("%1" as the program) or hands it to a command interpreter, script host,
// installer or registry editor.
bool FileTypeRunsCode(const std::string& type_name, const std::string& open_command,
                      bool is_shortcut);

// A command line cut at spaces, a part in double quotes staying one part without its quotes;
// at most 100 parts.
std::vector<std::string> SplitCommandLine(const std::string& command);

// The browser's registered command with every part holding "%1" dropped (except the program),
// and the address appended as one quoted argument. Parts with spaces are quoted again.
std::string BrowserCommandLine(const std::string& registered_command, const std::string& url);

}  // namespace zlmsg
