// Starting the outside programs: the updater and notepad with a log file.
#pragma once

#include <string>

// "notepad " and the file name, quoted so that a name with blanks stays one argument.
std::string NotepadCommand(const std::string& file);
// The updater beside the program, with an optional argument.
std::string UpdaterCommand(const std::string& localpath, const std::string& argument);

// Runs a command line shown normally without waiting for it; false when it could not start.
bool RunCommand(const std::string& cmdline);
