// What the system says about programs.
//
//   SystemPlatformId()       1 on Windows 95/98/Me, 2 on Windows NT and later, 0 elsewhere
//   IsExecutableByType(path) the system's executable-type query (Windows NT); false where there
//                            is none
//   ProgramDirectory()       folder of the running program, ending in a separator ("" if unknown)
#pragma once

#include <string>

namespace platform {

int SystemPlatformId();
bool IsExecutableByType(const std::string& path);
std::string ProgramDirectory();

}  // namespace platform
