// What the ksvmsi tests share: the DLL's exports by decorated name, installer sessions on real
// packages, the system debugger output, message boxes answered like a user, registry and service
// set-up read back from the registry.
#pragma once

#include <windows.h>
// windows.h first: the installer headers need its types.
#include <msi.h>
#include <msiquery.h>

#include <atomic>
#include <mutex>  // std::lock_guard
#include <string>
#include <vector>

#include "win_thread.h"

namespace ksvmsi_test {

using Action = UINT(__stdcall*)(MSIHANDLE);

// ksvmsi.dll from the test program's folder.
HMODULE LoadKsvmsi();
// An export by its decorated name; null when missing.
Action GetAction(const char* decorated_name);

// The folder of the packages built for this run (KSVMSI_PACKAGES), with a trailing backslash.
std::string PackageFolder();

// An installer session on a package, with the user interface off.
class Session {
 public:
  explicit Session(const std::string& package_name);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  MSIHANDLE handle() const { return handle_; }
  UINT open_error() const { return open_error_; }
  std::string Get(const char* name) const;
  void Set(const char* name, const std::string& value);

 private:
  MSIHANDLE handle_ = 0;
  UINT open_error_ = 0;
};

// The system debugger output (the shared buffer every process writes OutputDebugString into
// when no debugger is attached), collected while the monitor lives.
class DebugMonitor {
 public:
  DebugMonitor();
  ~DebugMonitor();
  DebugMonitor(const DebugMonitor&) = delete;
  DebugMonitor& operator=(const DebugMonitor&) = delete;
  bool ok() const { return ok_; }
  // The texts so far; waits until at least count texts arrived or the time is up.
  std::vector<std::string> Texts(size_t count = 0, DWORD wait_ms = 0);

 private:
  void Run();
  bool ok_ = false;
  HANDLE buffer_ready_ = nullptr;
  HANDLE data_ready_ = nullptr;
  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  std::atomic<bool> stop_{false};
  harness::Mutex lock_;
  std::vector<std::string> texts_;
  harness::Thread thread_;
};

// Answers message boxes (any process) with OK, as a user would, and records text and caption.
class BoxAnswerer {
 public:
  struct Box {
    std::string caption;
    std::string text;
    bool has_icon = false;
  };
  BoxAnswerer();
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;
  std::vector<Box> Boxes();

 private:
  std::atomic<bool> stop_{false};
  harness::Mutex lock_;
  std::vector<Box> boxes_;
  std::vector<HWND> answered_;
  harness::Thread thread_;
};

// Registry helpers on HKEY_LOCAL_MACHINE; "missing" when the value or key does not exist.
// view: 0, or KEY_WOW64_32KEY for what a 32-bit package's components write.
std::string ReadValue(const std::string& key, const std::string& name,
                      const std::string& missing = "<missing>", REGSAM view = 0);
bool KeyExists(const std::string& key);
void WriteValue(const std::string& key, const std::string& name, const std::string& value);
void DeleteTree(const std::string& key);
DWORD ReadDword(const std::string& key, const std::string& name);

// Services: created through the manager (the wide call stores the whole dependency list),
// dependencies read back from the service's registry entry (Wine's manager reports none).
bool CreateTestService(const std::string& name, const std::vector<std::string>& dependencies,
                       const std::string& display_name = "");
void DeleteTestService(const std::string& name);
bool ServiceExists(const std::string& name);
std::vector<std::string> ServiceDependencies(const std::string& name);

// Starts a program; its process handle (the caller closes it), or null.
HANDLE StartProgram(const std::string& command_line);

// Runs a program, waiting at most wait_ms; its exit code, or ~0 when it did not end.
DWORD RunProgram(const std::string& command_line, DWORD wait_ms);

std::string ReadTextFile(const std::string& path);

}  // namespace ksvmsi_test
