// A run of the real tarnex.exe from a folder of its own: the program, the definitions and the
// stand-ins of the programs it starts are copied there, the program's registry settings are
// cleared before and after, and the session log it leaves can be read back.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "ui_driver.h"

namespace apptest {

// "win98" or "nt", from the test's environment.
std::string PrefixName();

// The stand-in in place of the system's own notepad (in the system folder) while any AppFolder
// lives; the system's file comes back afterwards. Wine runs a program of the system folder as its
// built-in one unless a DLL override says otherwise, so one is set meanwhile.
class SystemNotepadStandin {
 public:
  SystemNotepadStandin();
  ~SystemNotepadStandin();
  SystemNotepadStandin(const SystemNotepadStandin&) = delete;
  SystemNotepadStandin& operator=(const SystemNotepadStandin&) = delete;
  static std::string CallsFile();  // where the stand-in records its command lines
};

class AppFolder {
 public:
  // with_database: copy the built tarnex.cdb beside the program.
  explicit AppFolder(bool with_database = true);
  ~AppFolder();
  const std::string& dir() const { return dir_; }  // ends in a backslash
  std::string Path(const std::string& name) const { return dir_ + name; }
  harness::Process Start(const std::string& arguments = "") const;
  // Session log lines without their "[date time] " stamps.
  std::vector<std::string> LogMessages() const;
  // What a stand-in recorded ("kelvlive" beside the program, "notepad" in the system folder): one
  // command line a line.
  std::vector<std::string> StandinCalls(const std::string& name) const;
  // What the decoy notepad.exe beside the program (and in its current folder) recorded: the
  // program must never run it.
  std::vector<std::string> DecoyNotepadCalls() const;
  // The same after waiting (a stand-in runs on its own) until at least `count` calls are there.
  std::vector<std::string> WaitForStandinCalls(const std::string& name, size_t count) const;

 private:
  SystemNotepadStandin notepad_;
  std::string dir_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Registry helpers on the test's own prefix.
extern const char kTarnexKey[];   // "Software\Kelvane Development\Tarnex"
extern const char kOptionsKey[];  // kTarnexKey + "\Options"
void DeleteTree(HKEY root, const std::string& key);
bool ReadValue(HKEY root, const std::string& key, const std::string& name, std::string* value);
void WriteValue(HKEY root, const std::string& key, const std::string& name,
                const std::string& value);
bool KeyExists(HKEY root, const std::string& key);

// The main window once the start-up shows it, and its controls.
HWND WaitForMainWindow(DWORD pid, DWORD timeout_ms = 20000);
// Sends a command of the main window (menu or tool button) without waiting for it.
void PostCommand(HWND window, int id);
// Waits until the control's text equals want; false on time-out.
bool WaitForText(HWND control, const std::string& want, DWORD timeout_ms = 5000);
void Shot(const std::string& name, HWND window);
// Clicks at a client point of a window (mouse down and up, posted).
void ClickAt(HWND window, int x, int y);

}  // namespace apptest
