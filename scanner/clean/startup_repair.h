// Taking a trojan out of the places from which Windows starts programs, and handing to the next
// restart what cannot be done while Windows runs.
//
//   RemoveFromIniValue(ini, "windows", path, "run")   first entry that is the text out of the value
//   RemoveStartupLines(windir, {path, short path})    every line holding one of the texts as an
//                                                     entry out of c:\config.sys, c:\autoexec.bat
//                                                     and windir + "winstart.bat"; false at the
//                                                     first file that cannot be read or written
//   ScheduleAtReboot(platform, windir, "nul", path)   delete (or rename to a new name) at restart:
//                                                     wininit.ini "[Rename]" lines on platform 1,
//                                                     the system's delayed moves on platform 2
//   ClearFileAttributes(path)                         read-only, hidden and system off
//
// Texts compare case-sensitively, and only as whole entries (FindWholeEntry): "plorer.exe" is not
// found in "explorer.exe", nor "evil.exe" in "C:\other\evil.exe", so cleaning one program never
// cuts another out of the shell or a driver line. A rewritten start-up file is written beside the old one and
// replaces it in one step, so a write that fails part way leaves the old file whole.
// RemoveFromIniValue and ScheduleAtReboot swallow every error (the clean engine reports only what
// RemoveStartupLines returns). Lines are read up to CR LF, a lone CR or a lone LF and written back
// with CR LF.
#pragma once

#include <string>
#include <vector>

namespace tarnex {

bool ClearFileAttributes(const std::string& path);
// Renames a file; fails when `to` exists already.
bool RenameFileNoReplace(const std::string& from, const std::string& to);

bool RemoveFromIniValue(const std::string& IniFile, const std::string& Section,
                        const std::string& Text, const std::string& Key);

bool RemoveStartupLines(const std::string& windir, const std::string& Text);
bool RemoveStartupLines(const std::string& windir, const std::vector<std::string>& texts);

// The system's 8.3 form of an existing file's name, or the name itself when it gives none.
std::string ShortName(const std::string& name);

void ScheduleAtReboot(int platform, const std::string& windir, const std::string& NewName,
                      const std::string& ExistingName);

// The start-up files in the order they are repaired.
std::vector<std::string> StartupFiles(const std::string& windir);

// Line handling of the start-up files (portable; they are split with platform::SplitLines).
// Where text stands in s as a whole entry: at the start or after a blank, comma, "=" or quote,
// and at the end or before a blank, comma or quote. npos when nowhere (and for an empty text).
size_t FindWholeEntry(const std::string& s, const std::string& text);
// Deletes every line holding one of the texts as an entry; returns how many went.
int RemoveLinesContaining(std::vector<std::string>& lines, const std::vector<std::string>& texts);
std::string JoinStartupLines(const std::vector<std::string>& lines);

}  // namespace tarnex
