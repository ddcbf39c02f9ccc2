// Times one file scan of tarnex.exe with archives examined, for scripts/bench-archive.sh:
//   1. "tarnex.exe /x FILE": seconds from the start to the program's end (its closing message
//      answered);
//   2. "tarnex.exe FILE" in its window: 0.3 s after the archive line first shows a member,
//      "&Stop" is pressed (its command posted, as the button sends it) and the seconds until
//      "&Close" are the stop delay. A scan that has ended by then is reported as such.
// The program runs from PROGRAM_FOLDER (tarnex.exe and tarnex.cdb there) with "Scan inside
// compressed files" set in its options, which are removed again afterwards.
//   scan_stop_bench.exe PROGRAM_FOLDER FILE
// Prints "silent S", then "stop S" or "stop ended-before-stop" (seconds, two decimals).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../form_ids.h"
#include "ui_driver.h"

namespace {

const char kTarnexKey[] = "Software\\Kelvane Development\\Tarnex";
const char kOptionsKey[] = "Software\\Kelvane Development\\Tarnex\\Options";

void SetOption(const char* name, const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 DWORD(std::strlen(value) + 1));
  RegCloseKey(key);
}

void RemoveSettings() {
  RegDeleteKeyA(HKEY_CURRENT_USER, kOptionsKey);
  RegDeleteKeyA(HKEY_CURRENT_USER, kTarnexKey);
}

double Seconds(DWORD from) { return (GetTickCount() - from) / 1000.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scan_stop_bench PROGRAM_FOLDER FILE\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '\\') dir += '\\';
  const std::string program = "\"" + dir + "tarnex.exe\"", file = "\"" + std::string(argv[2]) + "\"";
  RemoveSettings();
  SetOption("scanzips", "1");
  // Whatever the program asks (the problem question, the closing message) is answered so that
  // the scan can end by itself.
  auto answer = [](const std::string&, const std::string& text) {
    return text.find("?") != std::string::npos ? IDNO : IDOK;
  };

  {
    DWORD start = GetTickCount();
    harness::Process app = harness::Process::Start(program + " /x " + file, dir);
    if (!app.ok()) return 2;
    harness::MessageBoxAnswerer answers(app.pid(), answer);
    if (!app.Wait(600000)) {
      std::printf("silent did-not-end\n");
      return 2;
    }
    std::printf("silent %.2f\n", Seconds(start));
  }

  harness::Process app = harness::Process::Start(program + " " + file, dir);
  if (!app.ok()) return 2;
  harness::MessageBoxAnswerer answers(app.pid(), answer);
  HWND scan = harness::WaitForTopWindow(app.pid(), TARNEX_SCAN_CLASS, "Scan", 60000);
  if (!scan) return 2;
  HWND cancel = harness::FindControlById(scan, IDCANCEL);
  HWND line = harness::FindControlById(scan, kIdScanArcFile);
  // Polled without a pause: a short scan may hold its archive line for a moment only.
  bool inside = false;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 60000;) {
    if (!harness::GetText(line).empty()) {
      inside = true;
      break;
    }
    if (harness::GetText(cancel) == "&Close") break;
  }
  if (inside) {
    Sleep(300);
    inside = harness::GetText(cancel) == "&Stop";
  }
  if (inside) {
    DWORD start = GetTickCount();
    PostMessageA(scan, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(cancel));
    harness::WaitFor([&] { return harness::GetText(cancel) == "&Close" ? cancel : nullptr; },
                     600000);
    std::printf("stop %.2f\n", Seconds(start));
  } else {
    std::printf("stop ended-before-stop\n");
  }
  harness::Click(cancel);
  Sleep(300);
  if (HWND main = harness::FindTopWindow(app.pid(), TARNEX_MAIN_CLASS, nullptr))
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(kCmdExit, 0), 0);
  app.Wait(30000);
  RemoveSettings();
  return 0;
}
