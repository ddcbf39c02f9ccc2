#include "launch.h"

std::string NotepadCommand(const std::string& file) {
  // A file name cannot hold a double quote, so quoting it whole is enough.
  return "notepad \"" + file + "\"";
}

std::string UpdaterCommand(const std::string& localpath, const std::string& argument) {
  std::string cmd = "\"" + localpath + "kelvlive.exe\"";
  if (!argument.empty()) cmd += " " + argument;
  return cmd;
}

std::string SystemNotepadPath(const std::string& sysdir, const std::string& windir,
                              const std::function<bool(const std::string&)>& exists) {
  for (const std::string* dir : {&sysdir, &windir}) {
    if (dir->empty()) continue;
    const std::string path = *dir + "notepad.exe";
    if (exists(path)) return path;
  }
  return "";
}
