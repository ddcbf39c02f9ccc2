/*
 * Helpers for tests that run the installer DLL on a live Windows or Wine system: they load its
 * exports, open package sessions, catch debug output, answer message boxes and prepare registry
 * keys, services and programs. DebugMonitor and BoxAnswerer each run a thread that fills a list
 * under a lock, and tests read copies of it. Their destructors set a stop flag and join the thread
 * before its resources go. The registry, service and process helpers keep no state between calls
 * and raise no test failures themselves, so a test has to check the outcome.
 */
#include "test_support_win.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ksvmsi_test {

// The static is set on the first call only, so a failed load is remembered as null and not tried
// again. The module is not freed.
HMODULE LoadKsvmsi() {
  static HMODULE module = [] {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dll(path);
    // Keeps the folder up to and including the last backslash, so the DLL beside the test program
    // is named by its full path and not searched for: "C:\t\a.exe" gives "C:\t\ksvmsi.dll".
    dll = dll.substr(0, dll.find_last_of('\\') + 1) + "ksvmsi.dll";
    return LoadLibraryA(dll.c_str());
  }();
  return module;
}

// Null if the DLL did not load or has no such export, so callers check before calling.
Action GetAction(const char* decorated_name) {
  HMODULE module = LoadKsvmsi();
  if (!module) return nullptr;
  return reinterpret_cast<Action>(reinterpret_cast<void*>(GetProcAddress(module, decorated_name)));
}

// With the variable unset the result is empty, and a package name is then taken relative to the
// current folder.
std::string PackageFolder() {
  const char* folder = std::getenv("KSVMSI_PACKAGES");
  std::string text = folder ? folder : "";
  if (!text.empty() && text.back() != '\\') text += '\\';
  return text;
}

Session::Session(const std::string& package_name) {
  // Set before the package is opened, so that the installer shows no windows that would wait for a
  // user.
  MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
  open_error_ = MsiOpenPackageA((PackageFolder() + package_name).c_str(), &handle_);
}

Session::~Session() {
  if (handle_) MsiCloseHandle(handle_);
}

// Asks twice: the first call, with no room, reports the length without the zero, and the second
// fetches the text. For "Admin" that is 5, then a buffer of 6, then 5 again as the result's
// length.
std::string Session::Get(const char* name) const {
  DWORD size = 0;
  char probe[1] = {};
  MsiGetPropertyA(handle_, name, probe, &size);
  std::vector<char> buffer(size + 1, '\0');
  size = static_cast<DWORD>(buffer.size());
  if (MsiGetPropertyA(handle_, name, buffer.data(), &size) != ERROR_SUCCESS) return "<unreadable>";
  return std::string(buffer.data(), size);
}

void Session::Set(const char* name, const std::string& value) {
  MsiSetPropertyA(handle_, name, value.c_str());
}

// Sets up the receiving side of OutputDebugString, which finds these objects by their fixed names.
// Both events reset themselves, so each signal lets one wait through.
DebugMonitor::DebugMonitor() {
  buffer_ready_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
  data_ready_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
  mapping_ =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "DBWIN_BUFFER");
  if (mapping_) view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
  ok_ = buffer_ready_ && data_ready_ && view_;
  // Started last, as Run uses the events and the view at once. If one of them is missing, no
  // thread runs and ok_ stays false.
  if (ok_) thread_ = harness::Thread([this] { Run(); });
}

DebugMonitor::~DebugMonitor() {
  stop_ = true;
  // Joined before the view is unmapped, because Run may still be reading from it. The wait is
  // short, as Run looks at stop_ at least every 50 ms while idle.
  if (thread_.joinable()) thread_.join();
  if (view_) UnmapViewOfFile(view_);
  for (HANDLE h : {mapping_, data_ready_, buffer_ready_}) {
    if (h) CloseHandle(h);
  }
}

// The first signal says that the buffer is free, and each later one follows only after the text
// was copied out, so a writer cannot overwrite a text not yet read. The text starts after the
// 4-byte process id and is cut at the end of the buffer, 4092 bytes at most.
void DebugMonitor::Run() {
  SetEvent(buffer_ready_);
  while (!stop_) {
    if (WaitForSingleObject(data_ready_, 50) != WAIT_OBJECT_0) continue;
    // A process id, then the text.
    std::string text(view_ + sizeof(DWORD), strnlen(view_ + sizeof(DWORD), 4096 - sizeof(DWORD)));
    {
      std::lock_guard<harness::Mutex> hold(lock_);
      texts_.push_back(text);
    }
    SetEvent(buffer_ready_);
  }
}

// Returns once there are enough texts or the time is up, so the result can hold fewer than count,
// or more. The unsigned subtraction stays right when the tick counter wraps to 0.
std::vector<std::string> DebugMonitor::Texts(size_t count, DWORD wait_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    {
      std::lock_guard<harness::Mutex> hold(lock_);
      if (texts_.size() >= count || GetTickCount() - start >= wait_ms) return texts_;
    }
    // Sleeps with the lock released, otherwise Run could not add the awaited text.
    Sleep(20);
  }
}

namespace {

// False when the window did not answer. A box shown by a thread that has not read its queue
// for five seconds (a test's main thread before the box's loop starts) counts as hung for a
// moment, so a hung-abort send can fail at once: the caller tries again on its next round.
bool WindowText(HWND window, std::string* out) {
  wchar_t text[1024] = {};
  DWORD_PTR copied = 0;
  // The wide call: Wine's cross-process ANSI text calls do not always convert.
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                           2000, &copied))
    return false;
  char narrow[1024] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
  *out = narrow;
  return true;
}

// A visible icon control holding an icon.
BOOL CALLBACK FindIcon(HWND child, LPARAM param) {
  char cls[16] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") == 0 &&
      (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
      SendMessageA(child, STM_GETICON, 0, 0) != 0)
    *reinterpret_cast<bool*>(param) = true;
  // TRUE goes on with the next child; the flag is only ever set, so later children cannot clear
  // it.
  return TRUE;
}

bool ShowsIcon(HWND box) {
  bool found = false;
  EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct Found {
  std::vector<HWND> boxes;
};

// "#32770" is the system's class for dialogs, message boxes included. EnumWindows covers the whole
// desktop, so visible dialogs of other programs are collected too.
BOOL CALLBACK CollectBoxes(HWND window, LPARAM param) {
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (std::strcmp(cls, "#32770") == 0 && IsWindowVisible(window))
    reinterpret_cast<Found*>(param)->boxes.push_back(window);
  return TRUE;
}

}  // namespace

// Every 50 ms the thread looks for dialogs, records caption, text and icon of each new one, and
// presses OK. The lock is held while a box is read, so Boxes can wait as long as a slow box takes
// to answer.
BoxAnswerer::BoxAnswerer() {
  thread_ = harness::Thread([this] {
    while (!stop_) {
      Found found;
      EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&found));
      for (HWND box : found.boxes) {
        std::lock_guard<harness::Mutex> hold(lock_);
        bool seen = false;
        // A box can still be visible in the round after its click; without this list it would be
        // recorded twice.
        for (HWND h : answered_) seen = seen || h == box;
        if (seen) continue;
        // Wait for the static text to exist.
        HWND text = GetDlgItem(box, 0xFFFF);
        // 0xFFFF is the id of a message box's text control. A box skipped here or below is not yet
        // in answered_, so the next round tries it again.
        if (!text) continue;
        Box b;
        if (!WindowText(box, &b.caption) || !WindowText(text, &b.text)) continue;
        b.has_icon = ShowsIcon(box);
        boxes_.push_back(b);
        answered_.push_back(box);
        // Posted, not sent, so this thread does not wait for the box to handle the click. The
        // record is stored before, so it exists by the time the box closes.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
      }
      Sleep(50);
    }
  });
}

BoxAnswerer::~BoxAnswerer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// Returns a copy, as the thread may add to the list right after the lock is released.
std::vector<BoxAnswerer::Box> BoxAnswerer::Boxes() {
  std::lock_guard<harness::Mutex> hold(lock_);
  return boxes_;
}

// view is added to the access rights and can select the 32-bit or 64-bit registry view. missing is
// returned when the key or value cannot be read, so pass a text that the value cannot have.
std::string ReadValue(const std::string& key, const std::string& name, const std::string& missing,
                      REGSAM view) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &k) !=
      ERROR_SUCCESS)
    return missing;
  DWORD size = 0, type = 0;
  std::string result = missing;
  if (RegQueryValueExA(k, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    // The extra zero ends data stored without one. The result stops at the first zero, so a
    // multi-string value gives its first string only.
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS)
      result = data.data();
  }
  RegCloseKey(k);
  return result;
}

bool KeyExists(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
    return false;
  RegCloseKey(k);
  return true;
}

// Creates the key and any missing parents first.
void WriteValue(const std::string& key, const std::string& name, const std::string& value) {
  HKEY k = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

void DeleteTree(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS)
    return;
  for (;;) {
    char child[256];
    DWORD size = sizeof child;
    // Reads index 0 each time, because deleting a child moves the next one to the front; counting
    // up would skip every second key.
    if (RegEnumKeyExA(k, 0, child, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    DeleteTree(key + "\\" + child);
  }
  RegCloseKey(k);
  // Comes after the children, as a key with subkeys may be refused.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
}

// 0xFFFFFFFF stands for a missing key or value, so a stored value of the same number looks the
// same.
DWORD ReadDword(const std::string& key, const std::string& name) {
  DWORD value = 0xFFFFFFFFu, size = sizeof value;
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
    return value;
  RegQueryValueExA(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(k);
  return value;
}

bool CreateTestService(const std::string& name, const std::vector<std::string>& dependencies,
                       const std::string& display_name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  std::wstring list;
  // Each name gets its own zero and the list one more: "Afd" and "Tcpip" become "Afd\0Tcpip\0\0".
  // Widening byte by byte is right for ASCII names only.
  for (const std::string& d : dependencies) list += std::wstring(d.begin(), d.end()) + L'\0';
  list += L'\0';
  const std::wstring wname(name.begin(), name.end());
  const std::wstring wdisplay(display_name.begin(), display_name.end());
  // An empty display name is passed as null, and the service name is then shown. The service
  // starts on demand only, so creating it runs nothing.
  SC_HANDLE service =
      CreateServiceW(manager, wname.c_str(), wdisplay.empty() ? nullptr : wdisplay.c_str(),
                     SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                     SERVICE_ERROR_NORMAL, L"C:\\windows\\system32\\svchost.exe", nullptr, nullptr,
                     dependencies.empty() ? nullptr : list.c_str(), nullptr, nullptr);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service != nullptr;
}

void DeleteTestService(const std::string& name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return;
  SC_HANDLE service = OpenServiceA(manager, name.c_str(), DELETE);
  if (service) {
    // Only marks the service; it disappears when the last open handle to it is closed, so the
    // close below is part of the deletion.
    DeleteService(service);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

// Also false when the service manager cannot be opened or access is refused.
bool ServiceExists(const std::string& name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG);
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return service != nullptr;
}

// Reads the list from the registry, where the service manager keeps it. No key or no value gives
// an empty list.
std::vector<std::string> ServiceDependencies(const std::string& name) {
  std::vector<std::string> names;
  HKEY k = nullptr;
  const std::string key = "System\\CurrentControlSet\\Services\\" + name;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
    return names;
  DWORD size = 0, type = 0;
  if (RegQueryValueExA(k, "DependOnService", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    // Two extra zeros, so that the walk below finds an empty string even if the stored list lacks
    // its end marks.
    std::vector<char> data(size + 2, '\0');
    if (RegQueryValueExA(k, "DependOnService", nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS) {
      // Steps from name to name: in "Tcpip\0Afd\0\0" it moves 6 bytes, then 4, and stops at the
      // empty string.
      for (const char* p = data.data(); *p; p += std::strlen(p) + 1) names.push_back(p);
    }
  }
  RegCloseKey(k);
  return names;
}

// Does not wait. The caller owns the returned process handle and closes it; null means that the
// program did not start.
HANDLE StartProgram(const std::string& command_line) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes a writable command line, so it gets a copy with its own ending zero.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Gives the exit code, or ~0u if the program did not start or ran past wait_ms; in that case it is
// ended with the same code.
DWORD RunProgram(const std::string& command_line, DWORD wait_ms) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return ~0u;
  DWORD code = ~0u;
  if (WaitForSingleObject(process.hProcess, wait_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

std::string ReadTextFile(const std::string& path) {
  // msiexec writes its log in UTF-16 on Windows and in ANSI under Wine: keep the ASCII bytes.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text;
  // UTF-16 stores an ASCII character as its byte and a zero, so dropping the zeros turns "A\0B\0"
  // into "AB". Other bytes stay, such as a byte order mark at the start. A file that cannot be
  // opened gives an empty text.
  for (char c : bytes.str()) {
    if (c != '\0') text += c;
  }
  return text;
}

}  // namespace ksvmsi_test
