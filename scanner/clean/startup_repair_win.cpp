// Start-up file repair through the Win32 ANSI functions: ini-file access, short names and delayed
// moves.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "clean/startup_repair.h"
#include "platform/file_read.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "platform/unique.h"

namespace tarnex {
namespace {

constexpr DWORD kProtectAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kShortNameRoom = 300;

// The whole value of key in section; empty when it is missing.
std::string ReadIniValue(const std::string& ini, const std::string& section,
                         const std::string& key) {
  // The buffer grows fourfold, 1024, 4096 and so on, up to 1048576 bytes; whatever was read at
  // that size is returned.
  std::vector<char> buf(1024);
  for (;;) {
    const DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf.data(),
                                             static_cast<DWORD>(buf.size()), ini.c_str());
    // n == size - 1 means the value was cut to fit: read again with more room.
    if (n + 1 < buf.size() || buf.size() >= (1u << 20)) return std::string(buf.data(), n);
    buf.resize(buf.size() * 4);
  }
}

// The new text goes into a fresh file in the same folder, which then replaces the old file in one
// step: a failure at any point leaves the old file as it was.
bool ReplaceFileText(const std::string& path, const std::string& text) {
  const std::string dir = path.substr(0, platform::NameStart(path));
  const std::string fresh = platform::MakeTempFile(dir.empty() ? ".\\" : dir, "tnx");
  if (fresh.empty()) return false;
  std::FILE* out = platform::OpenFile(fresh, "wb", true);
  bool ok = out != nullptr;
  if (out) {
    ok = platform::WriteAll(out, text.data(), text.size()).ok();
    // The close comes first in the test so that it runs even after a failed write; buffered bytes
    // may reach the disk only then, so its result counts too.
    ok = platform::CloseFile(out).ok() && ok;
  }
  ok = ok && platform::RenameOver(fresh, path).ok();
  if (!ok) platform::RemoveFile(fresh);
  return ok;
}

void AppendWininitLine(const std::string& windir, const std::string& line) {
  const std::string ini = windir + "wininit.ini";
  std::string text;
  if (platform::FileExists(ini)) {
    std::string old;
    platform::ReadWholeFile(ini, &old);
    // A last line without its break would otherwise swallow the new one.
    if (!old.empty() && old.back() != '\n' && old.back() != '\r') text += "\r\n";
  } else {
    text += "[Rename]\r\n";
  }
  text += line + "\r\n";
  // Binary append keeps the CR LF pairs as they were built and leaves earlier restart entries in
  // place.
  platform::UniqueFile file(platform::OpenFile(ini, "ab", true));
  if (!file) return;
  platform::WriteAll(file.get(), text.data(), text.size());
  // release() hands the file over, so that the destructor does not close it a second time.
  platform::CloseFile(file.release());
}

}  // namespace

std::string ShortName(const std::string& name) {
  // "nul" stands for deletion in ScheduleAtReboot and must pass through unchanged.
  if (name == "nul") return name;
  char buf[kShortNameRoom];
  const DWORD n = GetShortPathNameA(name.c_str(), buf, kShortNameRoom);
  // 0 means failure, and a result of 300 or more is the room needed, with no usable name in buf.
  if (n == 0 || n >= kShortNameRoom) return name;
  return std::string(buf, n);
}

bool ClearFileAttributes(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  if (!(a & kProtectAttributes)) return true;
  DWORD kept = a & ~kProtectAttributes;
  // Read-only plus hidden alone leaves 0, so the explicit normal attribute is set instead; with
  // the archive bit as well, that bit is what stays.
  if (kept == 0) kept = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesA(path.c_str(), kept) != 0;
}

bool RenameFileNoReplace(const std::string& from, const std::string& to) {
  return MoveFileA(from.c_str(), to.c_str()) != 0;
}

bool RemoveFromIniValue(const std::string& IniFile, const std::string& Section,
                        const std::string& Text, const std::string& Key) {
  // A read-only ini file would refuse the write below.
  ClearFileAttributes(IniFile);
  std::string value = ReadIniValue(IniFile, Section, Key);
  if (Text.empty()) return true;
  const size_t at = FindWholeEntry(value, Text);
  if (at == std::string::npos) return true;
  // Only the entry itself goes; separators around it stay, so "plorer.exe,a.drv" becomes ",a.drv".
  value.erase(at, Text.size());
  return WritePrivateProfileStringA(Section.c_str(), Key.c_str(), value.c_str(), IniFile.c_str()) !=
         0;
}

bool RemoveStartupLines(const std::string& windir, const std::string& Text) {
  return RemoveStartupLines(windir, std::vector<std::string>{Text});
}

bool RemoveStartupLines(const std::string& windir, const std::vector<std::string>& texts) {
  for (const std::string& path : StartupFiles(windir)) {
    // A start-up file that does not exist has nothing to remove and is no failure.
    if (!platform::FileExists(path)) continue;
    ClearFileAttributes(path);
    std::string content;
    if (!platform::ReadWholeFile(path, &content)) return false;
    std::vector<std::string> lines = platform::SplitLines(content);
    RemoveLinesContaining(lines, texts);
    // The file is rewritten even when no line matched; a failure here leaves files earlier in the
    // list already repaired.
    if (!ReplaceFileText(path, JoinStartupLines(lines))) return false;
  }
  return true;
}

void ScheduleAtReboot(int platform, const std::string& windir, const std::string& NewName,
                      const std::string& ExistingName) {
  // Short names are taken now, while the files exist; a target that does not exist yet keeps its
  // name as given.
  const std::string new_short = ShortName(NewName);
  const std::string existing_short = ShortName(ExistingName);
  if (platform == 1) {
    AppendWininitLine(windir, new_short + "=" + existing_short);
  } else if (platform == 2) {
    // A null target tells Windows to delete the file at the restart, so "nul" is never passed as a
    // name.
    if (NewName != "nul")
      MoveFileExA(existing_short.c_str(), new_short.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT);
    else
      MoveFileExA(existing_short.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

}  // namespace tarnex
