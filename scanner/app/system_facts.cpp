/*
 * Turns raw Windows version numbers into display text; the member functions pass their stored
 * fields to the free functions of the same name.
 */
#include "system_facts.h"

#include <cstdio>

std::string PlatformName(unsigned platform, unsigned major, unsigned minor) {
  switch (platform) {
    case 0:
      return "Windows 3.1";
    case 1:
      return minor == 10 ? "Windows 98" : "Windows 95";
    case 2:
      if (major == 5) return "Windows2000";
      if (major == 4) return "Windows NT";
      return "";
    default:
      return "";
  }
}

std::string VersionText(unsigned major, unsigned minor, unsigned build,
                        const std::string& servicepack) {
  char buf[64];
  // Windows 9x packs its version into the build's high word: 0x040A08AE is cut to 0x08AE and shows
  // as 2222.
  std::snprintf(buf, sizeof buf, "%u.%u (%u.", major, minor, build & 0xFFFFu);
  return buf + servicepack + ")";
}

std::string TSystemFacts::PlatformName() const {
  return ::PlatformName(platform, major, minor);
}

std::string TSystemFacts::VersionText() const {
  return ::VersionText(major, minor, build, servicepack);
}
