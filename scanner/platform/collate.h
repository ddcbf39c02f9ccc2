// The system's locale-aware comparison of ANSI texts (the user's default locale): <0, 0 or >0.
// The POSIX build reproduces what Windows gives for printable ASCII text, so that key order in a
// store file is the same whichever build wrote it. Implemented in collate_posix.cpp /
// collate_win.cpp.
#pragma once

#include <string_view>

namespace platform {

int CollateCompare(std::string_view a, std::string_view b, bool ignore_case);

}  // namespace platform
