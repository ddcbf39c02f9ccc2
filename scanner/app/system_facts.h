// Facts about the running system, read once with the main window: names, directories, owner and
// the Windows version with its display texts.
#pragma once

#include <string>

struct TSystemFacts {
  std::string computername;  // buffer of 16
  std::string username;      // buffer of 50
  std::string sysdir;        // as the system gives them (buffer of 261)
  std::string windir;
  std::string owner;         // "RegisteredOwner"
  std::string organisation;  // "RegisteredOrganization"
  unsigned platform = 0;     // 1 Windows 9x, 2 NT
  unsigned major = 0, minor = 0, build = 0;
  std::string servicepack;

  std::string PlatformName() const;
  std::string VersionText() const;
};

// "Windows 3.1", "Windows 95", "Windows 98", "Windows NT", "Windows2000" or "".
std::string PlatformName(unsigned platform, unsigned major, unsigned minor);
// "major.minor (build.servicepack)", build taken to its low 16 bits.
std::string VersionText(unsigned major, unsigned minor, unsigned build,
                        const std::string& servicepack);

// Reads the facts from the system (Windows build only).
TSystemFacts ReadSystemFacts();
