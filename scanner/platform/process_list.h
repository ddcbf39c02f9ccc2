// The running programs as the memory scan sees them, and asking one of them to close.
//
//   bool ok;
//   std::vector<TProcessEntry> list = ListProcessesPsapi(&ok);     // Windows NT: "psapi.dll"
//   std::vector<TProcessEntry> list = ListProcessesToolhelp(&ok);  // Windows 9x: "kernel32.dll"
//   uint32_t why = 0;
//   if (!CloseProcess(pid, &why)) ... why holds the system's error code
//
// Each list looks its library functions up by name when it is made; ok is false when one is
// missing (the list is then empty). The psapi list takes at most 1025 process ids and names a
// process it cannot open with query and read rights "unknown"; the tool-help list takes at most
// 1024 entries of a snapshot, with the program file as the snapshot gives it (a bare name on
// Windows NT). CloseProcess posts the close message to every top-level window of the process,
// waits up to 5 seconds for it to end and never ends it by force.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TProcessEntry {
  uint32_t pid = 0;
  std::string name;  // base name of the program file
  std::string path;  // program file, or "unknown"
};

constexpr int kMaxPsapiProcesses = 1025;  // a 4100-byte id buffer
constexpr int kMaxToolhelpProcesses = 1024;
constexpr uint32_t kCloseWaitMs = 5000;

std::vector<TProcessEntry> ListProcessesPsapi(bool* ok);
std::vector<TProcessEntry> ListProcessesToolhelp(bool* ok);
bool CloseProcess(uint32_t pid, uint32_t* error);

}  // namespace platform
