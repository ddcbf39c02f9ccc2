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

// A command line cut at spaces, a part in double quotes staying one part without its quotes;
// at most 100 parts.
std::vector<std::string> SplitCommandLine(const std::string& command);

// The browser's registered command with every part holding "%1" dropped (except the program),
// and the address appended as one quoted argument. Parts with spaces are quoted again.
std::string BrowserCommandLine(const std::string& registered_command, const std::string& url);

}  // namespace zlmsg
