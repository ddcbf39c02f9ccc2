// Starting the outside programs: the updater and notepad with a log file.
#pragma once

#include <functional>
#include <string>

// "notepad " and the file name, quoted so that a name with blanks stays one argument.
std::string NotepadCommand(const std::string& file);
// The updater beside the program, with an optional argument.
std::string UpdaterCommand(const std::string& localpath, const std::string& argument);

// The system's own notepad: in the system folder, else in the Windows folder (where Windows 9x
// keeps it); empty when neither holds it. Both folders end in a backslash.
std::string SystemNotepadPath(const std::string& sysdir, const std::string& windir,
                              const std::function<bool(const std::string&)>& exists);

// Runs a command line shown normally without waiting for it; false when it could not start.
bool RunCommand(const std::string& cmdline);
// Opens a file in the system's notepad, named as the program to run: a notepad.exe beside this
// program, in the current folder or on the path is never run in its place.
bool RunNotepad(const std::string& file);
