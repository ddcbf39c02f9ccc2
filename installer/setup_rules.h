// What KSV2000.EXE decides without the system: where its own arguments begin, which of them ask
// for a silent run, and the msiexec command line it starts.
#pragma once
#include <string>

namespace setup {

// The package that lies beside the setup program on the disc.
inline constexpr char kPackageName[] = "FENDRAL.MSI";
// Options for msiexec kept beside the setup program (a disc made for unattended installs).
inline constexpr char kOptionsFile[] = "KSV2000.INI";
inline constexpr char kOptionsSection[] = "Setup";
inline constexpr char kOptionsKey[] = "Options";

// The arguments that follow the program's own name in a raw command line. The launcher starts
// the setup by its full path unquoted, so a disc folder with blanks gives a command line such as
// E:\Product disc\KSV2000.EXE: when the line begins with module_path (without regard to case) it
// is that path that is skipped; otherwise a quoted first word, or the first word.
std::string ArgumentsAfterProgram(const std::string& command_line, const std::string& module_path);

// The folder part of a full path, with its trailing backslash ("E:\" for "E:\KSV2000.EXE").
std::string FolderOf(const std::string& path);

// True when the options name a user interface level without dialogs (/q, /qn, /qb ...), so that
// the setup shows no message box of its own either.
bool IsQuiet(const std::string& options);

// "msiexec" /i "package" options, each path quoted.
std::string MsiexecCommandLine(const std::string& msiexec, const std::string& package,
                               const std::string& options);

// Results of msiexec that need no message of the setup's own: success, a restart requested or
// started, and the user's own cancel.
bool IsQuietResult(unsigned long code);

}  // namespace setup
