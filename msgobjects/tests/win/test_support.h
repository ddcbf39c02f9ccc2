// Shared helpers of the library's Windows tests: paths beside the test program, message files
// written with the portable writer, registry reads and running regsvr32.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "binary_form.h"
#include "storage_tree.h"

namespace zltest {

// Folder of the running test program, ending in a backslash (the DLLs are built beside it).
inline std::string ProgramDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  // For "C:\t\a.exe" this gives "C:\t\". Without a backslash, npos + 1 wraps to 0 and the result
  // is empty.
  return p.substr(0, p.find_last_of('\\') + 1);
}

inline std::string LibraryPath() { return ProgramDir() + "zlmsg.dll"; }

inline std::string ShortPath(const std::string& path) {
  char buf[MAX_PATH];
  DWORD n = GetShortPathNameA(path.c_str(), buf, sizeof buf);
  // The call returns 0 on failure, for instance when the file does not exist, and the needed size
  // when the buffer is too small. Both cases fall back to the path as given.
  return n > 0 && n < sizeof buf ? std::string(buf, n) : path;
}

// A fresh folder under the temporary folder, removed with its files at the end.
class TempDir {
 public:
  explicit TempDir(const char* tag) {
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    // The process id keeps parallel runs apart. Two objects with the same tag in one process would
    // share a folder, and the first to end would empty it. The trailing backslash lets operator/
    // simply append a name.
    path_ = std::string(tmp) + "zlmsg-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  // Removes plain files only. A subfolder would survive, and RemoveDirectory would then fail
  // without notice.
  ~TempDir() {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path_ + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::string f = path_ + fd.cFileName;
        // DeleteFile refuses read-only files, so the attribute is cleared first.
        SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(f.c_str());
      } while (FindNextFileA(h, &fd));
      // An open search handle keeps the folder in use, so it has to be closed before the folder
      // can go.
      FindClose(h);
    }
    RemoveDirectoryA(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // CREATE_ALWAYS fails on an existing file that is read-only, hidden or system, so its attributes
  // are reset first. For a new file this call fails without effect.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Empty input skips the write and still returns true, with 0 bytes written of 0.
  bool ok = bytes.empty() || WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
  return ok && written == bytes.size();
}

// A file that is missing, unreadable or empty gives an empty vector in each case, so callers that
// care must check for existence themselves.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> out;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  DWORD size = GetFileSize(f, nullptr), got = 0;
  out.resize(size);
  if (size && !ReadFile(f, out.data(), size, &got, nullptr)) out.clear();
  CloseHandle(f);
  return out;
}

// An empty string leaves the field out of the file, except for id and body, which are written
// regardless. The pointers are dereferenced unchecked, so none may be null.
struct MessageFields {
  const char* id = "17";
  const char* subject = "Subject";
  const char* priority = "";
  const char* expiration = "";
  const char* alert_before = "";
  const char* delete_after = "";
  const char* body = "Body text.";
  std::vector<std::pair<int, std::string>> links;  // SEQUENCE, title (the URL is derived)
};

inline bool WriteMessage(const std::string& path, const MessageFields& m) {
  zlmsg::TreeKey t;
  zlmsg::SetDottedString(t, "MSGHEADER.MSGID", m.id);
  if (*m.subject) zlmsg::SetDottedString(t, "MSGHEADER.SUBJECT", m.subject);
  if (*m.priority) zlmsg::SetDottedString(t, "MSGHEADER.MSGPRI", m.priority);
  if (*m.expiration) zlmsg::SetDottedString(t, "MSGHEADER.EXPIRATIONDATE", m.expiration);
  if (*m.alert_before) zlmsg::SetDottedString(t, "MSGHEADER.ALERTBEFORE", m.alert_before);
  if (*m.delete_after) zlmsg::SetDottedString(t, "MSGHEADER.DELETEAFTER", m.delete_after);
  zlmsg::SetDottedString(t, "CONTLIST.CONTENT.1.CONTNAME", "body");
  zlmsg::SetDottedString(t, "CONTLIST.CONTENT.1.CONTUSAGE", "MESSAGE BODY");
  zlmsg::SetDottedString(t, "CONTLIST.CONTENT.1.TEXT", m.body);
  // Content 1 is the body, so links are numbered from 2. A link {1, "Read more"} becomes
  // CONTLIST.CONTENT.2 with SEQUENCE "1"; the sequence is independent of the content number.
  int n = 2;
  for (const auto& l : m.links) {
    std::string p = "CONTLIST.CONTENT." + std::to_string(n++) + ".";
    zlmsg::SetDottedString(t, p + "CONTNAME", "link");
    zlmsg::SetDottedString(t, p + "CONTUSAGE", "FOOTER URL");
    zlmsg::SetDottedString(t, p + "SEQUENCE", std::to_string(l.first));
    zlmsg::SetDottedString(t, p + "EXTINFOOBJ.URL", "http://example.com/" + l.second);
    zlmsg::SetDottedString(t, p + "DISPLAYTITLE", l.second);
  }
  return WriteBytes(path, zlmsg::WriteBinary(t));
}

// Any failure to open for reading counts as absent, not just a missing key.
inline bool KeyExists(HKEY root, const std::string& path) {
  HKEY k;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// A REG_SZ value, or "<missing>".
inline std::string ReadString(HKEY root, const std::string& path, const char* name) {
  HKEY k;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<missing>";
  char buf[1024];
  DWORD size = sizeof buf, type = 0;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return "<missing>";
  if (type != REG_SZ) return "<type " + std::to_string(type) + ">";
  // The stored size normally includes the terminator, so "Y" has size 2 and yields one character.
  // Data stored without one is kept whole, and the test on size avoids reading before the buffer
  // when it is 0.
  return std::string(buf, size && buf[size - 1] == 0 ? size - 1 : size);
}

// A REG_DWORD value, or -1 when missing or of another type.
inline long long ReadDword(HKEY root, const std::string& path, const char* name) {
  HKEY k;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return -1;
  DWORD v = 0, size = sizeof v, type = 0;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  // The wider return type keeps a stored 0xFFFFFFFF, returned as 4294967295, apart from the -1 for
  // missing.
  return r == ERROR_SUCCESS && type == REG_DWORD ? (long long)v : -1;
}

// Runs a command line and returns its exit code (or -1 when it could not start).
inline long RunProgram(std::string command) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcess takes a writable command line, which is why the string is passed by value and
  // handed over as its own buffer.
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  // The wait is limited to a minute. A program still running then reports STILL_ACTIVE (259), so a
  // check for exit code 0 fails instead of hanging the tests.
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return long(code);
}

inline long Regsvr32(const std::string& dll, bool unregister) {
  // /s suppresses the message boxes that would otherwise wait for a click, and the quotes keep a
  // path with spaces in one argument.
  return RunProgram(std::string("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" + dll + "\"");
}

}  // namespace zltest
