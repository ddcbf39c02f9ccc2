// The antivirus product's keys as the launcher's tests set them in the shared test prefix. The
// maker's key holds other tests' keys too (the message library's registration), so a test takes
// away only these two, never the maker's whole key; the tests that set them hold the prefix's
// "antivirus keys" lock (autorun/CMakeLists.txt).
#pragma once
#include <windows.h>
#include <shlwapi.h>

inline constexpr char kAntivirusApps[] = "Software\\Aldrith\\InstalledApps";
inline constexpr char kAntivirusVersions[] = "Software\\Aldrith\\Virmex";

inline void ForgetAntivirus() {
  SHDeleteKeyA(HKEY_LOCAL_MACHINE, kAntivirusApps);
  SHDeleteKeyA(HKEY_LOCAL_MACHINE, kAntivirusVersions);
}
