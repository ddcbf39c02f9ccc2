#include "app_fixture_win.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ninex/ninex_into_win.h"

namespace apptest {

const char kTarnexKey[] = "Software\\Kelvane Development\\Tarnex";
const char kOptionsKey[] = "Software\\Kelvane Development\\Tarnex\\Options";

namespace {

// Deletes the files of a folder (not its subfolders).
void EmptyFolder(const std::string& dir) {
  // The folder name must end in a backslash, since "*" and the file names are appended directly.
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      DeleteFileA((dir + fd.cFileName).c_str());
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

std::string BinDir() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  // Keeps the last separator, so "C:\out\test.exe" gives "C:\out\" and a file name can follow at
  // once.
  return s.substr(0, s.find_last_of("\\/") + 1);
}

}  // namespace

namespace {

const char kOverridesKey[] = "Software\\Wine\\DllOverrides";
int notepad_users = 0;

std::string SystemDir() {
  char dir[MAX_PATH] = "";
  const UINT n = GetSystemDirectoryA(dir, MAX_PATH);
  std::string s(dir, n);
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

}  // namespace

SystemNotepadStandin::SystemNotepadStandin() {
  if (notepad_users++ > 0) return;
  const std::string notepad = SystemDir() + "notepad.exe";
  const std::string kept = notepad + ".tarnex-test";
  // A run that ended before putting the system's file back left it here: that one is the system's.
  if (GetFileAttributesA(kept.c_str()) == INVALID_FILE_ATTRIBUTES)
    CopyFileA(notepad.c_str(), kept.c_str(), TRUE);
  // Must follow the backup above, because this overwrites the system's notepad.
  CopyFileA((BinDir() + "app_standin.exe").c_str(), notepad.c_str(), FALSE);
  DeleteFileA(CallsFile().c_str());
  WriteValue(HKEY_CURRENT_USER, kOverridesKey, "notepad.exe", "native");
}

SystemNotepadStandin::~SystemNotepadStandin() {
  if (--notepad_users > 0) return;
  const std::string notepad = SystemDir() + "notepad.exe";
  const std::string kept = notepad + ".tarnex-test";
  if (CopyFileA(kept.c_str(), notepad.c_str(), FALSE)) DeleteFileA(kept.c_str());
  DeleteFileA(CallsFile().c_str());
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOverridesKey, 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
    // Only this value is removed; other overrides under the key stay.
    RegDeleteValueA(k, "notepad.exe");
    RegCloseKey(k);
  }
}

std::string SystemNotepadStandin::CallsFile() {
  return SystemDir() + "notepad.cmdline";
}

std::string PrefixName() {
  const char* p = std::getenv("SUITE_PREFIX");
  return p ? p : "nt";
}

// A file that is missing or cannot be opened reads as "", so a log or call list not yet written
// gives an empty list.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

AppFolder::AppFolder(bool with_database) {
  // Tells apart several folders of one process: process 1234 gets "1234-1", then "1234-2".
  static int counter = 0;
  char tmp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, tmp);
  // A blank in the folder name: every command line built from it must still hold together.
  dir_ = std::string(tmp) + "tarnex app " + PrefixName() + " " +
         std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + "\\";
  CreateDirectoryA(dir_.c_str(), nullptr);
  // Process ids come round again: a folder of an earlier run may still hold what a stand-in
  // started late wrote there after that run had cleaned up.
  EmptyFolder(dir_);
  std::string bin = BinDir();
  CopyFileA((bin + "tarnex.exe").c_str(), Path("tarnex.exe").c_str(), FALSE);
  CopyFileA((bin + "app_standin.exe").c_str(), Path("kelvlive.exe").c_str(), FALSE);
  // A decoy: a notepad.exe beside the program (and in its current folder) is never the one run.
  CopyFileA((bin + "app_standin.exe").c_str(), Path("notepad.exe").c_str(), FALSE);
  if (with_database) CopyFileA((bin + "tarnex.cdb").c_str(), Path("tarnex.cdb").c_str(), FALSE);
  DeleteTree(HKEY_CURRENT_USER, kTarnexKey);
}

AppFolder::~AppFolder() {
  DeleteTree(HKEY_CURRENT_USER, kTarnexKey);
  // RemoveDirectoryA removes only an empty folder, so the files go first.
  EmptyFolder(dir_);
  RemoveDirectoryA(dir_.c_str());
}

harness::Process AppFolder::Start(const std::string& arguments) const {
  std::string cmd = "\"" + Path("tarnex.exe") + "\"";
  if (!arguments.empty()) cmd += " " + arguments;
  return harness::Process::Start(cmd, dir_);
}

std::vector<std::string> AppFolder::LogMessages() const {
  std::vector<std::string> out;
  std::istringstream in(ReadFile(Path("logfile.txt")));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t close = line.find("] ");
    out.push_back(line.size() > 0 && line[0] == '[' && close != std::string::npos
                      ? line.substr(close + 2)
                      : "<unstamped> " + line);
  }
  return out;
}

std::vector<std::string> AppFolder::DecoyNotepadCalls() const {
  std::vector<std::string> out;
  std::istringstream in(ReadFile(Path("notepad.cmdline")));
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> AppFolder::StandinCalls(const std::string& name) const {
  std::vector<std::string> out;
  std::istringstream in(ReadFile(name == "notepad" ? SystemNotepadStandin::CallsFile()
                                                   : Path(name + ".cmdline")));
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> AppFolder::WaitForStandinCalls(const std::string& name,
                                                        size_t count) const {
  std::vector<std::string> calls;
  // Up to 200 tries 50 ms apart, about 10 seconds. On time-out it returns what is there, so
  // callers check the size themselves.
  for (int i = 0; i < 200; ++i) {
    calls = StandinCalls(name);
    if (calls.size() >= count) break;
    Sleep(50);
  }
  return calls;
}

void DeleteTree(HKEY root, const std::string& key) {
  // Takes the subkeys too, so deleting kTarnexKey also clears the options and the saved window
  // placements.
  SHDeleteKeyA(root, key.c_str());
}

// On false, *value is left as it was, so a caller can preset a marker such as "<missing>". Values
// that are not REG_SZ, or longer than 1023 bytes, also give false.
bool ReadValue(HKEY root, const std::string& key, const std::string& name, std::string* value) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  char buf[1024] = "";
  // One byte is held back for the terminator set below, since a registry string may be stored
  // without one.
  DWORD size = sizeof buf - 1, type = 0;
  LONG rc = RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
  buf[size < sizeof buf ? size : sizeof buf - 1] = '\0';
  *value = buf;
  return true;
}

void WriteValue(HKEY root, const std::string& key, const std::string& name,
                const std::string& value) {
  HKEY k = nullptr;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The stored size counts the terminating null, as REG_SZ expects: "10" is written as 3 bytes.
  RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD(value.size() + 1));
  RegCloseKey(k);
}

bool KeyExists(HKEY root, const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

HWND WaitForMainWindow(DWORD pid, DWORD timeout_ms) {
  // A time-out gives null and skips the personality step, so callers must check the result. A
  // failed step is recorded as a test failure, but the window is still returned.
  HWND window = harness::WaitForTopWindow(pid, "Ttarnexform", nullptr, timeout_ms);
  // In the win98 prefixes the program then behaves as on Windows 98 (harness/ninex).
  if (window && !harness::NinexInto(window)) ADD_FAILURE() << "no 9x personality in tarnex.exe";
  return window;
}

void PostCommand(HWND window, int id) {
  // Posted, because a sent command that opens a modal dialog would block the test until that
  // dialog closed.
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

bool WaitForText(HWND control, const std::string& want, DWORD timeout_ms) {
  return harness::WaitFor([&] { return harness::GetText(control) == want ? control : nullptr; },
                          timeout_ms) != nullptr;
}

void Shot(const std::string& name, HWND window) {
  UpdateWindow(window);
  Sleep(300);  // let the other process finish painting
  // The prefix name keeps the pictures of different environments apart: "main" under "nt" becomes
  // "tarnex_main.nt.png".
  harness::SaveScreenshot(harness::ArtifactDir() + "/tarnex_" + name + "." + PrefixName() + ".png",
                          window);
}

void ClickAt(HWND window, int x, int y) {
  PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

}  // namespace apptest
