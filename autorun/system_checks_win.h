// What the launcher asks the system before it starts a setup: the platform, the user's rights
// and the installed antivirus version.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace cdstart {

// True on the NT platform (platform id 2).
bool IsNtPlatform();
// True when the user may install: always outside NT; on NT when the current token is an
// effective member of the built-in Administrators group.
bool IsAdministrator();
// Highest version among the version-named subkeys of root\path (major * 65536 + minor); 0 when
// none. Subkeys listed before the first version-named one are searched in depth.
uint32_t FindHighestVersion(HKEY root, const std::string& path);
// True when one of the installed-application values of the antivirus product is present and
// its highest installed version is at least major.minor.
bool AntivirusAtLeast(uint32_t major, uint32_t minor);

}  // namespace cdstart
