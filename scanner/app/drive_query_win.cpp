#include <windows.h>

#include "drive_query.h"

std::vector<tarnex::TDriveEntry> ListDrives() {
  std::vector<tarnex::TDriveEntry> drives;
  char buf[26 * 4 + 2] = "";
  DWORD n = GetLogicalDriveStringsA(sizeof buf, buf);
  if (n == 0 || n > sizeof buf) return drives;
  for (const char* p = buf; *p; p += lstrlenA(p) + 1)
    drives.push_back(tarnex::TDriveEntry{p, int(GetDriveTypeA(p))});
  return drives;
}

std::string VolumeLabel(const std::string& root) {
  char label[128] = "";
  // No "insert a disk" box for an empty floppy or CD drive: the label just stays empty.
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  BOOL ok = GetVolumeInformationA(root.c_str(), label, sizeof label, nullptr, nullptr, nullptr,
                                  nullptr, 0);
  SetErrorMode(old);
  return ok ? label : "";
}
