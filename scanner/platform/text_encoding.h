// The ANSI code page texts of the program seen from outside: its name for mail headers and the
// same text in UTF-8 for formats that carry both (ZIP names). Implemented in
// text_encoding_win.cpp (the system's ANSI code page) and text_encoding_posix.cpp (windows-1252,
// the code page of the systems the program is made for, so that tests give the same bytes).
#pragma once

#include <string>

namespace platform {

// The MIME name of the ANSI code page: "windows-1252", "windows-1250", "shift_jis" ...
std::string AnsiCharsetName();
// An ANSI text in UTF-8 (a byte the code page leaves undefined comes out as the system maps it;
// the POSIX half gives U+FFFD).
std::string AnsiToUtf8(const std::string& ansi);

}  // namespace platform
