// The scanner's settings and their registry form.
//
//   optionsrec / logoptionsrec / proxyrec   the settings with their defaults
//   DefaultOptions(localpath)               a fresh record (log file beside the program)
//   LoadOptions(reg, localpath, &options)   read HKCU "\Software\Kelvane
//   Development\Tarnex\Options" SaveOptions(reg, localpath, options)    write them back, and the
//   monitor's Run value ReadRegInteger(text, default)           decimal, "0x" hex, anything else ->
//   default
//
// Every value is a REG_SZ text: booleans "0"/"1", integers decimal. Missing or unreadable values
// give the default; write failures are not reported (a settings write is best effort).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Registry;
}

namespace tarnex {

struct logoptionsrec {
  bool log = true;
  std::string filename;  // default: program directory + "logfile.txt"
  bool restrict = true;
  int32_t K = 100;  // size limit in units of 1024 characters
};

struct proxyrec {
  bool UseProxy = false;
  bool UseDefault = false;
  std::string defaultaddress;  // the system's proxy, read at every load, never stored
  std::string defaultport;
  std::string proxyaddress;
  std::string proxyport = "8080";
};

// The most ignore entries read from the registry: a damaged "ignorecount" costs no more.
inline constexpr int32_t kMaxIgnoreEntries = 4096;

struct optionsrec {
  bool splash = true;
  bool floppychk = false;
  bool updatechk = false;
  bool vexorstartup = false;
  std::vector<std::string> ignore;  // ignore entries of the file scan, as typed
  bool autoscan = false;
  bool scanzips = false;
  bool scanstealth = false;
  bool silent = false;  // command line only, never stored
  bool backup = false;
  bool autoclean = false;
  logoptionsrec logoptions;
  proxyrec proxy;
};

// Registry places of the settings (HKEY_CURRENT_USER unless stated).
inline constexpr char kOptionsKey[] = "\\Software\\Kelvane Development\\Tarnex\\Options";
// HKEY_LOCAL_MACHINE: the resident monitor's start-up value.
inline constexpr char kRunKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunValue[] = "vexor";
// The system's proxy setting, value "ProxyServer".
inline constexpr char kInternetSettingsKey[] =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

optionsrec DefaultOptions(const std::string& localpath);

// Integer text as the settings read it: decimal, or hexadecimal after "0x"; an optional sign;
// anything else (empty, trailing junk, out of 32-bit range) gives `fallback`.
int32_t ReadRegInteger(const std::string& text, int32_t fallback);

void LoadOptions(platform::Registry& reg, const std::string& localpath, optionsrec* options);
void SaveOptions(platform::Registry& reg, const std::string& localpath, const optionsrec& options);

}  // namespace tarnex
