// KSV2000.EXE, the suite's setup program on the product disc: the launcher starts it (by its full
// path, unquoted, without arguments); it runs msiexec on the package beside it, waits, and ends
// with msiexec's result. Options for msiexec come from KSV2000.INI beside it and from its own
// command line, in that order.
#include <windows.h>

#include <string>

#include "setup_rules.h"
#include "setup_strings.h"

namespace {

// The class of the scanner's main window (tarnex.exe): a running scanner is asked to end first,
// so that its program file is not in use while the package replaces it.
const char kScannerWindowClass[] = "Ttarnexform";
// How long a scanner gets to end after the close request, and how many windows are asked.
const DWORD kScannerCloseWaitMs = 15000;
const int kScannerWindowsAsked = 8;

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

std::string LoadText(UINT id) {
  char text[512] = "";
  LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
  return text;
}

// A message box with the setup's caption; nothing when the run is silent.
void Tell(bool quiet, UINT icon, const std::string& text) {
  if (quiet) return;
  MessageBoxA(nullptr, text.c_str(), LoadText(IDS_SETUP_CAPTION).c_str(),
              MB_OK | icon | MB_SETFOREGROUND);
}

// Fills a string resource's %s and %lu (wsprintf: the systems the disc is for all have it).
std::string Format(UINT id, const std::string& text, DWORD number) {
  char out[1024];
  std::string pattern = LoadText(id);
  if (pattern.find("%s") != std::string::npos)
    wsprintfA(out, pattern.c_str(), text.c_str(), number);
  else
    wsprintfA(out, pattern.c_str(), number);
  return out;
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ModulePath() {
  char path[MAX_PATH + 1] = "";
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n < MAX_PATH ? n : MAX_PATH);
}

std::string MsiexecPath() {
  char system[MAX_PATH] = "";
  UINT n = GetSystemDirectoryA(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "";
  std::string path = system;
  if (path.back() != '\\') path += '\\';
  return path + "msiexec.exe";
}

std::string OptionsFromFile(const std::string& folder) {
  char options[1024] = "";
  std::string file = folder + setup::kOptionsFile;
  if (FileExists(file))
    GetPrivateProfileStringA(setup::kOptionsSection, setup::kOptionsKey, "", options,
                             sizeof options, file.c_str());
  return options;
}

// Asks every running scanner to end and waits for each; false when one is still there.
bool CloseRunningScanners() {
  for (int asked = 0; asked < kScannerWindowsAsked; ++asked) {
    HWND window = FindWindowA(kScannerWindowClass, nullptr);
    if (!window) return true;
    PostMessageA(window, WM_CLOSE, 0, 0);
    for (DWORD waited = 0; IsWindow(window) && waited < kScannerCloseWaitMs; waited += 100)
      Sleep(100);
    if (IsWindow(window)) return false;
  }
  return FindWindowA(kScannerWindowClass, nullptr) == nullptr;
}

DWORD RunSetup() {
  const std::string module = ModulePath();
  const std::string folder = setup::FolderOf(module);
  std::string options = OptionsFromFile(folder);
  const std::string arguments = setup::ArgumentsAfterProgram(GetCommandLineA(), module);
  if (!arguments.empty()) options += (options.empty() ? "" : " ") + arguments;
  const bool quiet = setup::IsQuiet(options);

  const std::string package = folder + setup::kPackageName;
  if (!FileExists(package)) {
    Tell(quiet, MB_ICONERROR, Format(IDS_SETUP_NO_PACKAGE, package, 0));
    return ERROR_FILE_NOT_FOUND;
  }
  const std::string msiexec = MsiexecPath();
  if (msiexec.empty() || !FileExists(msiexec)) {
    Tell(quiet, MB_ICONERROR, LoadText(IDS_SETUP_NO_INSTALLER));
    return ERROR_INSTALL_SERVICE_FAILURE;
  }
  if (!CloseRunningScanners()) {
    Tell(quiet, MB_ICONWARNING, LoadText(IDS_SETUP_SCANNER_RUNNING));
    return ERROR_INSTALL_FAILURE;
  }

  std::string command = setup::MsiexecCommandLine(msiexec, package, options);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(msiexec.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    DWORD error = GetLastError();
    Tell(quiet, MB_ICONERROR, Format(IDS_SETUP_NOT_STARTED, msiexec, error));
    return error ? error : ERROR_INSTALL_FAILURE;
  }
  Handle thread(process.hThread), child(process.hProcess);
  WaitForSingleObject(child.get(), INFINITE);
  DWORD code = ERROR_INSTALL_FAILURE;
  if (!GetExitCodeProcess(child.get(), &code)) code = ERROR_INSTALL_FAILURE;
  if (!setup::IsQuietResult(code)) Tell(quiet, MB_ICONERROR, Format(IDS_SETUP_FAILED, "", code));
  return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return static_cast<int>(RunSetup()); }
