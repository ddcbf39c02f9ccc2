/*
 * Starts other programs on Windows, either from a complete command line or as Notepad on a given
 * file. Both routes end in one CreateProcess helper that does not wait for the program, so success
 * means only that it started.
 */
#include <windows.h>

#include "launch.h"

namespace {

std::string WithBackslash(const char* dir, UINT n) {
  if (n == 0 || n >= MAX_PATH) return "";
  std::string s(dir, n);
  if (s.back() != '\\') s += '\\';
  return s;
}

bool Start(const char* application, const std::string& cmdline) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a writable buffer, so the const string is copied first.
  std::string cmd = cmdline;
  if (!CreateProcessA(application, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return false;
  // Closing the handles does not end the program.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

bool RunCommand(const std::string& cmdline) {
  // The commands run this way begin with the program's full path in quotes: nothing is searched.
  return Start(nullptr, cmdline);
}

bool RunNotepad(const std::string& file) {
  char sys[MAX_PATH] = "", win[MAX_PATH] = "";
  const std::string path = SystemNotepadPath(
      WithBackslash(sys, GetSystemDirectoryA(sys, MAX_PATH)),
      WithBackslash(win, GetWindowsDirectoryA(win, MAX_PATH)), [](const std::string& p) {
        const DWORD a = GetFileAttributesA(p.c_str());
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
      });
  if (path.empty()) return false;
  return Start(path.c_str(), NotepadCommand(file));
}
