// Text in the ANSI code page converted for the text form. On Windows the system's ANSI code page;
// elsewhere Windows-1252, the code page of the English-language systems the files come from.
#pragma once

#include <string>

namespace zlmsg {

// UTF-8 of an ANSI text, one to three bytes per character (Basic Multilingual Plane only).
std::string AnsiToUtf8(const std::string& ansi);

// One UTF-16 code unit as one to three UTF-8 bytes (shared by both implementations).
void AppendUtf8(std::string& out, unsigned unit);

}  // namespace zlmsg
