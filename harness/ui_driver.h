// Drives a Windows program from outside, as a user would: start it, find its windows and
// controls, read texts, click, answer its message boxes, take screenshots. Test-side only.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "win_thread.h"

namespace harness {

// A started program; killed on destruction if still running.
class Process {
 public:
  Process() = default;
  Process(Process&& o) noexcept { *this = std::move(o); }
  Process& operator=(Process&& o) noexcept;
  ~Process();
  // cmdline is passed as it stands; cwd may be empty.
  static Process Start(const std::string& cmdline, const std::string& cwd = "");
  bool ok() const { return info_.hProcess != nullptr; }
  DWORD pid() const { return info_.dwProcessId; }
  // Waits for the exit; false on time-out. The exit code goes to *code when given.
  bool Wait(DWORD timeout_ms, DWORD* code = nullptr);
  void Kill();

 private:
  PROCESS_INFORMATION info_{};
};

// Polls every 50 ms until pred returns a window or the time runs out.
HWND WaitFor(const std::function<HWND()>& pred, DWORD timeout_ms);
// A visible top-level window of process pid (0: any) with this class (null: any) whose title
// contains title (null: any).
HWND FindTopWindow(DWORD pid, const char* cls, const char* title);
HWND WaitForTopWindow(DWORD pid, const char* cls, const char* title, DWORD timeout_ms = 10000);
// A descendant control by class (null: any) and exact text (null: any), or by control id.
HWND FindControl(HWND parent, const char* cls, const char* text);
HWND FindControlById(HWND parent, int id);

std::string GetText(HWND hwnd);  // through WM_GETTEXT (wide, converted to the ANSI code page)
void SetText(HWND hwnd, const std::string& text);
void Click(HWND button);         // posted, so a click that opens a modal box does not block us
std::vector<std::string> ListBoxItems(HWND listbox);
bool IsChecked(HWND button);

// Answers message boxes (#32770 dialogs) of one process on a watcher thread. For each box seen,
// the answer callback gets caption and text and returns the button id to press (IDOK, IDYES ...).
class MessageBoxAnswerer {
 public:
  struct Seen {
    std::string caption, text;
  };
  using Answer = std::function<int(const std::string& caption, const std::string& text)>;
  MessageBoxAnswerer(DWORD pid, Answer answer);
  ~MessageBoxAnswerer();
  std::vector<Seen> seen();

 private:
  void Run();
  DWORD pid_;
  Answer answer_;
  std::atomic<bool> stop_{false};
  Mutex mu_;
  std::vector<Seen> seen_;
  Thread thread_;
};

// What a test that waited in vain can say: every process running, and the visible top-level
// windows of each, with their class, title and the texts of their controls (a message box's text
// among them). One line per process, windows indented under it.
std::string DescribeRunning();

// The folder where tests leave artifacts (screenshots): $SUITE_ARTIFACTS, else "artifacts" in the
// current folder. Created on demand.
std::string ArtifactDir();
// Saves the window's screen area (null: the whole screen) as a PNG file.
bool SaveScreenshot(const std::string& png_path, HWND window = nullptr);

}  // namespace harness
