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
