// Times a drive scan of tarnex.exe through its window, for scripts/bench-gui-scan.sh: starts the
// program from its folder, checks the network drives (the bench tree is the only one), presses
// Scan and waits for "&Close". Prints the seconds from the press to "&Close" and the final status.
//   scan_bench.exe PROGRAM_FOLDER
#include <windows.h>
// The common controls need the base declarations first.
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "../form_ids.h"
#include "ui_driver.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_bench PROGRAM_FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '\\') dir += '\\';
  harness::Process app = harness::Process::Start("\"" + dir + "tarnex.exe\"", dir);
  if (!app.ok()) return 2;
  HWND main = harness::WaitForTopWindow(app.pid(), TARNEX_MAIN_CLASS, nullptr, 30000);
  if (!main) return 2;
  HWND status = harness::FindControlById(main, kIdStatusText);
  harness::WaitFor([&] { return harness::GetText(status) == "Ready." ? status : nullptr; }, 10000);
  harness::Click(harness::FindControl(main, "Button", "Scan network drives"));
  Sleep(500);
  DWORD start = GetTickCount();
  PostMessageA(main, WM_COMMAND, MAKEWPARAM(kCmdScan, 0), 0);
  HWND scan = harness::WaitForTopWindow(app.pid(), TARNEX_SCAN_CLASS, "Scan", 30000);
  if (!scan) return 2;
  HWND cancel = harness::FindControlById(scan, IDCANCEL);
  // The problem question, if any, is answered No so that the scan can end.
  harness::MessageBoxAnswerer answers(app.pid(),
                                      [](const std::string&, const std::string&) { return IDNO; });
  harness::WaitFor([&] { return harness::GetText(cancel) == "&Close" ? cancel : nullptr; }, 600000);
  DWORD ms = GetTickCount() - start;
  std::printf("window scan: %.2f s (%s)\n", ms / 1000.0, harness::GetText(status).c_str());
  harness::Click(cancel);
  Sleep(300);
  PostMessageA(main, WM_COMMAND, MAKEWPARAM(kCmdExit, 0), 0);
  app.Wait(30000);
  return 0;
}
