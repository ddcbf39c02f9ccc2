#include "scan/options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/registry.h"

namespace tarnex {

namespace {

using platform::kRegCurrentUser;
using platform::kRegLocalMachine;
using platform::Registry;

constexpr char kIgnorePrefix[] = "ignore";

bool ReadBool(Registry& reg, const char* name, bool fallback) {
  std::string text;
  if (!reg.ReadString(kRegCurrentUser, kOptionsKey, name, &text)) return fallback;
  return ReadRegInteger(text, fallback ? 1 : 0) != 0;
}

int32_t ReadInt(Registry& reg, const char* name, int32_t fallback) {
  std::string text;
  if (!reg.ReadString(kRegCurrentUser, kOptionsKey, name, &text)) return fallback;
  return ReadRegInteger(text, fallback);
}

std::string ReadText(Registry& reg, const char* name, const std::string& fallback) {
  std::string text;
  return reg.ReadString(kRegCurrentUser, kOptionsKey, name, &text) ? text : fallback;
}

void WriteBool(Registry& reg, const char* name, bool value) {
  reg.WriteString(kRegCurrentUser, kOptionsKey, name, value ? "1" : "0");
}

void WriteText(Registry& reg, const char* name, const std::string& value) {
  reg.WriteString(kRegCurrentUser, kOptionsKey, name, value);
}

// Index n of a value named "ignore" + n (decimal digits only), or -1.
long IgnoreIndex(const std::string& name) {
  const std::string prefix = kIgnorePrefix;
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 10) return -1;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return -1;
  }
  // Exactly the decimal spelling the list is written with: "ignore1", never "ignore01".
  if (name[prefix.size()] == '0' && name.size() > prefix.size() + 1) return -1;
  long n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
    if (n > INT32_MAX) return -1;
  }
  return n;
}

}  // namespace

optionsrec DefaultOptions(const std::string& localpath) {
  optionsrec options;
  options.logoptions.filename = localpath + "logfile.txt";
  return options;
}

int32_t ReadRegInteger(const std::string& text, int32_t fallback) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  const bool hex = text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0;
  if (hex) at += 2;
  if (at >= text.size()) return fallback;
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return fallback;
    }
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return fallback;
  }
  if (hex) {
    // Hexadecimal spells the 32 bits: 0xFFFFFFFF is -1.
    const int32_t bits = static_cast<int32_t>(static_cast<uint32_t>(value));
    return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(bits)) : bits;
  }
  if (negative) {
    if (value > 0x80000000ull) return fallback;
    return static_cast<int32_t>(-static_cast<int64_t>(value));
  }
  if (value > 0x7FFFFFFFull) return fallback;
  return static_cast<int32_t>(value);
}

void LoadOptions(Registry& reg, const std::string& localpath, optionsrec* options) {
  const optionsrec defaults = DefaultOptions(localpath);
  options->splash = ReadBool(reg, "splash", defaults.splash);
  options->floppychk = ReadBool(reg, "floppychk", defaults.floppychk);
  options->updatechk = ReadBool(reg, "updatechk", defaults.updatechk);
  options->vexorstartup = ReadBool(reg, "vexorstartup", defaults.vexorstartup);

  // Every value up to the stored count, a missing one read as its default (empty), so that a
  // gap loses nothing stored after it. The values are found by listing the key, bounded by
  // kMaxIgnoreEntries, so a damaged count can neither stall start-up nor fill the list with
  // blanks after the last stored entry.
  options->ignore.clear();
  const int32_t count = std::min<int32_t>(ReadInt(reg, "ignorecount", 0), kMaxIgnoreEntries);
  long last = -1;
  for (const std::string& name : reg.ValueNames(kRegCurrentUser, kOptionsKey)) {
    const long index = IgnoreIndex(name);
    if (index >= 0 && index < count && index > last) last = index;
  }
  for (long i = 0; i <= last; ++i) {
    std::string entry;
    if (!reg.ReadString(kRegCurrentUser, kOptionsKey, kIgnorePrefix + std::to_string(i), &entry))
      entry.clear();
    options->ignore.push_back(entry);
  }

  options->autoscan = ReadBool(reg, "autoscan", defaults.autoscan);
  options->scanzips = ReadBool(reg, "scanzips", defaults.scanzips);
  options->scanstealth = ReadBool(reg, "scanstealth", defaults.scanstealth);
  options->backup = ReadBool(reg, "backup", defaults.backup);
  options->autoclean = ReadBool(reg, "autoclean", defaults.autoclean);

  logoptionsrec& log = options->logoptions;
  log.log = ReadBool(reg, "log", defaults.logoptions.log);
  log.filename = ReadText(reg, "filename", defaults.logoptions.filename);
  log.restrict = ReadBool(reg, "restrict", defaults.logoptions.restrict);
  log.K = ReadInt(reg, "K", defaults.logoptions.K);

  proxyrec& proxy = options->proxy;
  proxy.UseDefault = ReadBool(reg, "UseDefault", defaults.proxy.UseDefault);
  proxy.proxyaddress = ReadText(reg, "proxyaddress", defaults.proxy.proxyaddress);
  proxy.proxyport = ReadText(reg, "proxyport", defaults.proxy.proxyport);
  // Whatever "UseProxy" holds, a proxy is in use exactly when it has an address.
  proxy.UseProxy = !proxy.proxyaddress.empty();

  std::string system;
  if (!reg.ReadString(kRegCurrentUser, kInternetSettingsKey, "ProxyServer", &system))
    system.clear();
  const size_t colon = system.find(':');
  if (colon == std::string::npos) {
    proxy.defaultaddress.clear();
    proxy.defaultport = system;
  } else {
    proxy.defaultaddress = system.substr(0, colon);
    proxy.defaultport = system.substr(colon + 1);
  }
}

void SaveOptions(Registry& reg, const std::string& localpath, const optionsrec& options) {
  WriteBool(reg, "splash", options.splash);
  WriteBool(reg, "vexorstartup", options.vexorstartup);
  if (options.vexorstartup) {
    reg.WriteString(kRegLocalMachine, kRunKey, kRunValue, localpath + "vexor.exe");
  } else {
    reg.DeleteValue(kRegLocalMachine, kRunKey, kRunValue);
  }
  WriteBool(reg, "floppychk", options.floppychk);
  WriteBool(reg, "updatechk", options.updatechk);

  // Remove the entries of the stored count (by listing the values, so that a damaged count costs
  // nothing), then write the new list from index 0.
  std::string stored;
  const int32_t old_count = reg.ReadString(kRegCurrentUser, kOptionsKey, "ignorecount", &stored)
                                ? ReadRegInteger(stored, 0)
                                : 0;
  for (const std::string& name : reg.ValueNames(kRegCurrentUser, kOptionsKey)) {
    const long index = IgnoreIndex(name);
    if (index >= 0 && index < old_count) reg.DeleteValue(kRegCurrentUser, kOptionsKey, name);
  }
  WriteText(reg, "ignorecount", std::to_string(options.ignore.size()));
  for (size_t i = 0; i < options.ignore.size(); ++i) {
    WriteText(reg, (kIgnorePrefix + std::to_string(i)).c_str(), options.ignore[i]);
  }

  WriteBool(reg, "autoscan", options.autoscan);
  WriteBool(reg, "scanzips", options.scanzips);
  WriteBool(reg, "scanstealth", options.scanstealth);
  WriteBool(reg, "backup", options.backup);
  WriteBool(reg, "autoclean", options.autoclean);
  WriteBool(reg, "log", options.logoptions.log);
  WriteText(reg, "filename", options.logoptions.filename);
  WriteBool(reg, "restrict", options.logoptions.restrict);
  WriteText(reg, "K", std::to_string(options.logoptions.K));
  WriteBool(reg, "UseProxy", options.proxy.UseProxy);
  WriteBool(reg, "UseDefault", options.proxy.UseDefault);
  WriteText(reg, "proxyaddress", options.proxy.proxyaddress);
  WriteText(reg, "proxyport", options.proxy.proxyport);
}

}  // namespace tarnex
