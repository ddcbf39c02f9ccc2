// The product disc end to end, driven as a user would, in a throwaway prefix that
// run_disc_e2e.sh prepares (the disc folder mapped as a CD drive) and snapshots between the
// phases. Each phase is one test case, run by the script in this order:
//   Disc.InstallFromLauncher       the launcher's install button, the setup, the package: files,
//                                  message classes, shortcuts, uninstall entry, a scan
//   Disc.SecondInstanceStops       an install while another one holds the setup's mutex
//   Disc.RunTwice                  the setup again over the installed product
//   Disc.SetupWithoutPackageSaysSo the setup program alone, unquoted from a folder with blanks
//   Disc.RemoveThroughUninstallEntry
//   Disc.UpgradeOverRunningScanner a lower version installed and its scanner running, then the
//                                  launcher from a disc folder with blanks
//   Disc.RemoveAfterFilesDeletedByHand
// Paths come from the environment: FENDRAL_CD (the CD drive's root), FENDRAL_DISC and
// FENDRAL_SPACED_DISC (the two disc folders as the setup reads them, for its options file),
// FENDRAL_OLD_PACKAGE (the lower version), FENDRAL_WORK (logs and the scanned folder, outside
// the prefix), FENDRAL_SAMPLES (the sample tree).
#include <windows.h>
#include <msi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "launcher_rules.h"
#include "ui_driver.h"

namespace {

const char kUpgradeCode[] = "{6F1C0E52-3B7A-4D28-9E41-52A8C0D7B316}";
const char kLauncherTitle[] = "Willkommen bei Fendral";
const char kMutexName[] = "Kelvane Fendral Setup";
const char kSettingsKey[] = "Software\\Kelvane Development\\Fendral";
const char kSetupKey[] = "Software\\Kelvane Development\\Fendral\\Setup";
const char kFiltersKey[] = "Software\\Aldrith\\Shared Technology\\Mervane\\Message Filters";
const char kMessageClass[] = "{AA874A26-EB80-11D2-9E74-0010AD28CFA8}";
const char* const kClasses[] = {
    "{AA874A20-EB80-11D2-9E74-0010AD28CFA8}", "{AA874A21-EB80-11D2-9E74-0010AD28CFA8}",
    "{AA874A22-EB80-11D2-9E74-0010AD28CFA8}", "{AA874A23-EB80-11D2-9E74-0010AD28CFA8}",
    "{AA874A24-EB80-11D2-9E74-0010AD28CFA8}", "{AA874A25-EB80-11D2-9E74-0010AD28CFA8}",
    kMessageClass};
const char* const kInstalledFiles[] = {"tarnex.exe", "tarnex.cdb", "zlmsg.dll", "ZLRESEN.DLL",
                                       "zlmsgview.exe"};
const DWORD kSetupTimeoutMs = 180000;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
std::string PrefixName() { return Env("SUITE_PREFIX").empty() ? "nt" : Env("SUITE_PREFIX"); }
std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}
std::string Cd() { return WithSlash(Env("FENDRAL_CD")); }
std::string Work() { return WithSlash(Env("FENDRAL_WORK")); }

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool ReadString(HKEY root, const std::string& key, const char* name, std::string* value) {
  char buf[2048] = "";
  DWORD size = sizeof buf - 1, type = 0;
  if (SHGetValueA(root, key.c_str(), name, &type, buf, &size) != ERROR_SUCCESS) return false;
  *value = buf;
  return true;
}

std::string StringOr(HKEY root, const std::string& key, const char* name, const char* absent) {
  std::string v;
  return ReadString(root, key, name, &v) ? v : absent;
}

bool KeyExists(HKEY root, const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// A key's subtree as text: every subkey and value, sorted (the registry enumerates in order).
std::string DumpKey(HKEY root, const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "";
  std::string out = "[" + key + "]\n";
  for (DWORD i = 0;; ++i) {
    char name[512];
    BYTE data[2048];
    DWORD name_size = sizeof name, data_size = sizeof data, type = 0;
    if (RegEnumValueA(k, i, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS)
      break;
    std::string text = type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD*>(data))
                                         : std::string(reinterpret_cast<char*>(data),
                                                       data_size ? data_size - 1 : 0);
    out += "\"" + std::string(name) + "\" (" + std::to_string(type) + ") = " + text + "\n";
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD name_size = sizeof name;
    if (RegEnumKeyExA(k, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    subkeys.push_back(name);
  }
  RegCloseKey(k);
  for (const std::string& s : subkeys) out += DumpKey(root, key + "\\" + s);
  return out;
}

// Everything the message library's registration owns.
std::string DumpMessageClasses() {
  std::string out;
  for (const char* c : kClasses) out += DumpKey(HKEY_CLASSES_ROOT, std::string("CLSID\\") + c);
  return out + DumpKey(HKEY_LOCAL_MACHINE, kFiltersKey);
}

std::string ProgramFiles() {
  return WithSlash(StringOr(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                            "ProgramFilesDir", "C:\\Program Files"));
}
std::string DefaultInstallDir() { return ProgramFiles() + "Fendral\\"; }

std::string SystemProgram(const char* name) {
  char dir[MAX_PATH] = "";
  GetSystemDirectoryA(dir, MAX_PATH);
  return WithSlash(dir) + name;
}

// The Start menu folder of the shortcuts: the machine's, else the user's.
std::string ShortcutFolder() {
  for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
    char dir[MAX_PATH] = "";
    if (SHGetSpecialFolderPathA(nullptr, dir, csidl, FALSE) &&
        Exists(WithSlash(dir) + "Fendral"))
      return WithSlash(dir) + "Fendral\\";
  }
  return "";
}

std::string ShortcutTarget(const std::string& lnk) {
  std::string target;
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, lnk.c_str(), -1, wide, MAX_PATH);
    char path[MAX_PATH] = "";
    if (SUCCEEDED(file->Load(wide, STGM_READ)) &&
        SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, 0)))
      target = path;
    file->Release();
  }
  link->Release();
  return target;
}

// The installed products of the suite (product codes).
std::vector<std::string> InstalledProducts() {
  std::vector<std::string> codes;
  char code[39];
  for (DWORD i = 0; MsiEnumRelatedProductsA(kUpgradeCode, 0, i, code) == ERROR_SUCCESS; ++i)
    codes.push_back(code);
  return codes;
}

std::string UninstallKey(const std::string& code) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code;
}

// Runs a command and waits; the exit code, or 9999 when it did not end in time (what ran and
// what was on the screen then go with the failure).
DWORD RunCommand(const std::string& command, DWORD timeout_ms = kSetupTimeoutMs) {
  harness::Process p = harness::Process::Start(command);
  if (!p.ok()) return 9998;
  DWORD code = 9999;
  if (!p.Wait(timeout_ms, &code)) {
    ADD_FAILURE() << command << "\nstill running after " << timeout_ms << " ms (process "
                  << p.pid() << "); processes and their windows:\n"
                  << harness::DescribeRunning();
    return 9999;
  }
  return code;
}

// The setup's options for the next run: a user interface level (silent by default) and a log of
// its own.
std::string SetOptions(const std::string& disc_folder, const std::string& log_name,
                       const char* ui_level = "/qn") {
  std::string log = Work() + "logs\\" + log_name + "." + PrefixName() + ".log";
  WriteFile(WithSlash(disc_folder) + "KSV2000.INI",
            "[Setup]\r\nOptions=" + std::string(ui_level) + " /l*v \"" + log + "\"\r\n");
  return log;
}

// A log written by the installer (UTF-16 or ANSI) as ANSI text.
std::string ReadLog(const std::string& path) {
  std::string raw = ReadFile(path);
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
      static_cast<unsigned char>(raw[1]) == 0xFE) {
    std::string text;
    for (size_t i = 2; i + 1 < raw.size(); i += 2)
      text += raw[i + 1] ? '?' : raw[i];
    return text;
  }
  return raw;
}

// A process by program name (no path), 0 when none runs.
DWORD FindProcess(const char* exe) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 e{};
  e.dwSize = sizeof e;
  DWORD pid = 0;
  for (BOOL ok = Process32First(snap, &e); ok && !pid; ok = Process32Next(snap, &e)) {
    const char* base = std::strrchr(e.szExeFile, '\\');
    if (lstrcmpiA(base ? base + 1 : e.szExeFile, exe) == 0) pid = e.th32ProcessID;
  }
  CloseHandle(snap);
  return pid;
}

// Waits for a process that someone else started to end; its exit code, 9999 on time-out.
DWORD WaitForProcessEnd(DWORD pid, DWORD timeout_ms) {
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  if (!h) return 9998;
  DWORD code = 9999;
  if (WaitForSingleObject(h, timeout_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(h, &code);
  } else {
    ADD_FAILURE() << "process " << pid << " still running after " << timeout_ms
                  << " ms; processes and their windows:\n"
                  << harness::DescribeRunning();
  }
  CloseHandle(h);
  return code;
}

// A folder with a blank in its name holding one sample trojan, for the installed scanner to scan;
// made anew by each test that scans it.
std::string ScanFolderWithTrojan() {
  std::string scan = Work() + "scan me";
  CreateDirectoryA(scan.c_str(), nullptr);
  EXPECT_TRUE(CopyFileA((WithSlash(Env("FENDRAL_SAMPLES")) + "games\\solitaire.exe").c_str(),
                        (scan + "\\solitaire.exe").c_str(), FALSE))
      << scan;
  return scan;
}

// The user's hand on one of the launcher's buttons: the pointer moved onto it, then a click.
void PointAtLauncherButton(HWND window, int index) {
  const cdstart::ButtonPlace& b = cdstart::kButtons[index];
  POINT p{b.x + 300, b.y + b.height / 2};
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dwFlags = MOUSEEVENTF_MOVE;
  SendInput(1, &move, sizeof move);
}

void Click() {
  INPUT in[2] = {};
  for (INPUT& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &in[0], sizeof in[0]);
  Sleep(100);
  SendInput(1, &in[1], sizeof in[1]);
}

// Starts the launcher from a disc folder, presses "Fendral installieren", answers the launcher's
// question about the antivirus product with No, and waits for the setup it started. The setup's
// exit code; the launcher's message boxes go to *boxes.
DWORD InstallThroughLauncher(const std::string& disc, const char* shot,
                             std::vector<harness::MessageBoxAnswerer::Seen>* boxes) {
  harness::Process launcher =
      harness::Process::Start("\"" + WithSlash(disc) + "cdstart.exe\"", disc);
  EXPECT_TRUE(launcher.ok()) << disc;
  if (!launcher.ok()) return 9998;
  harness::MessageBoxAnswerer answers(launcher.pid(),
                                      [](const std::string&, const std::string&) { return IDNO; });
  HWND window = harness::WaitForTopWindow(launcher.pid(), kLauncherTitle, kLauncherTitle, 20000);
  EXPECT_NE(window, nullptr) << "no launcher window";
  if (!window) return 9998;
  Sleep(500);  // the first paint
  SetForegroundWindow(window);
  PointAtLauncherButton(window, 0);
  Sleep(400);  // the hover face
  if (shot)
    harness::SaveScreenshot(harness::ArtifactDir() + "/" + shot + "." + PrefixName() + ".png",
                            window);
  Click();
  DWORD setup = 0;
  harness::WaitFor(
      [&] {
        setup = FindProcess("KSV2000.EXE");
        return setup ? window : HWND{};
      },
      20000);
  EXPECT_NE(setup, 0u) << "the launcher started no setup";
  DWORD code = setup ? WaitForProcessEnd(setup, kSetupTimeoutMs) : 9998;
  *boxes = answers.seen();
  PostMessageA(window, WM_CLOSE, 0, 0);
  launcher.Wait(10000);
  return code;
}

// The suite as installed in dir: files, registration, shortcuts, uninstall entry.
void ExpectInstalled(const std::string& dir, const char* version) {
  for (const char* f : kInstalledFiles) EXPECT_TRUE(Exists(dir + f)) << dir + f;
  std::vector<std::string> products = InstalledProducts();
  ASSERT_EQ(products.size(), 1u) << "products of the suite installed";
  std::string key = UninstallKey(products[0]);
  EXPECT_EQ(StringOr(HKEY_LOCAL_MACHINE, key, "DisplayName", "(none)"), "Fendral");
  EXPECT_EQ(StringOr(HKEY_LOCAL_MACHINE, key, "DisplayVersion", "(none)"), version);
  EXPECT_EQ(StringOr(HKEY_LOCAL_MACHINE, key, "Publisher", "(none)"), "Kelvane Development");
  EXPECT_NE(StringOr(HKEY_LOCAL_MACHINE, key, "UninstallString", "").find(products[0]),
            std::string::npos);

  // The message classes point at the installed library by its short name, and COM makes a
  // message object from them.
  char short_path[MAX_PATH] = "";
  GetShortPathNameA((dir + "zlmsg.dll").c_str(), short_path, MAX_PATH);
  for (const char* c : kClasses) {
    std::string server = std::string("CLSID\\") + c + "\\InprocServer32";
    EXPECT_EQ(StringOr(HKEY_CLASSES_ROOT, server, nullptr, "(none)"), short_path) << c;
    EXPECT_EQ(StringOr(HKEY_CLASSES_ROOT, server, "ThreadingModel", "(none)"), "Apartment");
  }
  CLSID message{};
  CLSIDFromString(L"{AA874A26-EB80-11D2-9E74-0010AD28CFA8}", &message);
  IUnknown* object = nullptr;
  EXPECT_EQ(CoCreateInstance(message, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  if (object) object->Release();
  CoFreeUnusedLibraries();

  std::string links = ShortcutFolder();
  ASSERT_FALSE(links.empty()) << "no Fendral folder in the Start menu";
  EXPECT_EQ(lstrcmpiA(ShortcutTarget(links + "Tarnex.lnk").c_str(), (dir + "tarnex.exe").c_str()), 0)
      << ShortcutTarget(links + "Tarnex.lnk");
  EXPECT_EQ(lstrcmpiA(ShortcutTarget(links + "Nachrichten.lnk").c_str(),
                      (dir + "zlmsgview.exe").c_str()),
            0)
      << ShortcutTarget(links + "Nachrichten.lnk");
  // The folder for the suite's other programs, without its trailing backslash (the fix-up).
  EXPECT_EQ(StringOr(HKEY_LOCAL_MACHINE, kSettingsKey, "InstallDir", "(none)"),
            dir.substr(0, dir.size() - 1));
}

// Nothing of the suite is left: files, folder, registration, shortcuts, entries.
void ExpectRemoved(const std::string& dir) {
  for (const char* f : kInstalledFiles) EXPECT_FALSE(Exists(dir + f)) << dir + f;
  EXPECT_FALSE(Exists(dir)) << dir;
  EXPECT_TRUE(InstalledProducts().empty());
  EXPECT_EQ(DumpMessageClasses(), "");
  EXPECT_EQ(ShortcutFolder(), "");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey));
}

DWORD RemoveThroughUninstallEntry(const std::string& log_name, std::string* log) {
  std::vector<std::string> products = InstalledProducts();
  EXPECT_EQ(products.size(), 1u);
  if (products.empty()) return 9998;
  std::string command =
      StringOr(HKEY_LOCAL_MACHINE, UninstallKey(products[0]), "UninstallString", "");
  *log = Work() + "logs\\" + log_name + "." + PrefixName() + ".log";
  return RunCommand(command + " /qn /l*v \"" + *log + "\"");
}

class Disc : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(Disc, InstallFromLauncher) {
  ASSERT_TRUE(InstalledProducts().empty()) << "the prefix holds the suite already";
  std::string log = SetOptions(Env("FENDRAL_DISC"), "install");
  std::vector<harness::MessageBoxAnswerer::Seen> boxes;
  EXPECT_EQ(InstallThroughLauncher(Cd(), "fendral_launcher", &boxes), 0u) << ReadLog(log);
  // The only question: install the antivirus product first (answered No).
  std::string seen;
  for (const harness::MessageBoxAnswerer::Seen& b : boxes) seen += b.caption + ": " + b.text + "\n";
  ASSERT_EQ(boxes.size(), 1u) << seen;
  EXPECT_NE(boxes[0].text.find("Virmex jetzt installieren?"), std::string::npos) << seen;
  std::string text = ReadLog(log);
  // The package came from the CD, and the checks ran and passed.
  EXPECT_NE(text.find(Cd() + "FENDRAL.MSI"), std::string::npos);
  EXPECT_NE(text.find("Property(S): KSVInstallDirIsValid = 1"), std::string::npos);
  EXPECT_NE(text.find("Property(S): ONLYINSTANCE = Yes"), std::string::npos);
  ExpectInstalled(DefaultInstallDir(), "3.1.3145");
  EXPECT_EQ(StringOr(HKEY_LOCAL_MACHINE, kSetupKey, "InstallDir", "(none)"), DefaultInstallDir());

  // The registration is what the library's own registration writes: running it changes nothing.
  std::string rows = DumpMessageClasses();
  EXPECT_EQ(RunCommand("\"" + SystemProgram("regsvr32.exe") + "\" /s \"" + DefaultInstallDir() +
                "zlmsg.dll\"", 30000),
            0u);
  EXPECT_EQ(DumpMessageClasses(), rows);

  // The installed scanner finds a sample trojan in a folder named on its command line.
  const std::string scan = ScanFolderWithTrojan();
  harness::Process scanner = harness::Process::Start(
      "\"" + DefaultInstallDir() + "tarnex.exe\" /x \"" + scan + "\"", DefaultInstallDir());
  ASSERT_TRUE(scanner.ok());
  harness::MessageBoxAnswerer scanner_boxes(
      scanner.pid(), [](const std::string&, const std::string&) { return IDOK; });
  DWORD code = 99;
  ASSERT_TRUE(scanner.Wait(60000, &code)) << "the silent scan did not end";
  std::string session = ReadFile(DefaultInstallDir() + "logfile.txt");
  EXPECT_NE(session.find("Constructing Cleaner Record for Demo.Backdoor which was found in " +
                         scan + "\\solitaire.exe"),
            std::string::npos)
      << session;
  EXPECT_TRUE(scanner_boxes.seen().empty());

  // The shortcuts as the shell shows them.
  std::string links = ShortcutFolder();
  HINSTANCE opened =
      ShellExecuteA(nullptr, "open", links.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_GT(reinterpret_cast<INT_PTR>(opened), 32);
  HWND folder = harness::WaitForTopWindow(0, nullptr, "Fendral", 15000);
  EXPECT_NE(folder, nullptr) << "no window shows the Start menu folder";
  if (folder) {
    Sleep(1500);
    harness::SaveScreenshot(
        harness::ArtifactDir() + "/fendral_shortcuts." + PrefixName() + ".png", folder);
    PostMessageA(folder, WM_CLOSE, 0, 0);
    Sleep(500);
  }
}

TEST_F(Disc, SecondInstanceStops) {
  // Another installation holds the setup's mutex: this one stops with its message (shown with
  // the installer's basic interface, answered here) and changes nothing.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, kMutexName);
  ASSERT_NE(mutex, nullptr);
  std::string log = SetOptions(Env("FENDRAL_DISC"), "second-instance", "/qb");
  harness::MessageBoxAnswerer boxes(0, [](const std::string&, const std::string&) { return IDOK; });
  DWORD code = RunCommand("\"" + Cd() + "KSV2000.EXE\"");
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  EXPECT_EQ(code, 1603u);
  std::vector<harness::MessageBoxAnswerer::Seen> seen = boxes.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].text.find("Fendral wird bereits installiert."), std::string::npos)
      << seen[0].text;
  std::string text = ReadLog(log);
  EXPECT_NE(text.find("Property(S): ONLYINSTANCE = No"), std::string::npos) << text;
  ExpectInstalled(DefaultInstallDir(), "3.1.3145");
}

TEST_F(Disc, RunTwice) {
  // The setup again, with arguments of its own on top of its options file: the product stays
  // installed once.
  std::string log = SetOptions(Env("FENDRAL_DISC"), "twice");
  EXPECT_EQ(RunCommand("\"" + Cd() + "KSV2000.EXE\" /norestart"), 0u) << ReadLog(log);
  ExpectInstalled(DefaultInstallDir(), "3.1.3145");
}

TEST_F(Disc, SetupWithoutPackageSaysSo) {
  // A setup program copied without its package: a message names the missing package, and the
  // exit code tells a caller (2, file not found); nothing is started.
  std::string folder = Work() + "setup alone\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA((Cd() + "KSV2000.EXE").c_str(), (folder + "KSV2000.EXE").c_str(), FALSE));
  harness::MessageBoxAnswerer boxes(0, [](const std::string&, const std::string&) { return IDOK; });
  EXPECT_EQ(RunCommand(folder + "KSV2000.EXE", 30000), 2u);
  std::vector<harness::MessageBoxAnswerer::Seen> seen = boxes.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Fendral-Installation");
  EXPECT_EQ(seen[0].text,
            "Das Installationspaket \"" + folder + "FENDRAL.MSI\" wurde nicht gefunden.");
  ExpectInstalled(DefaultInstallDir(), "3.1.3145");
}

TEST_F(Disc, RemoveThroughUninstallEntry) {
  std::string log;
  EXPECT_EQ(RemoveThroughUninstallEntry("remove", &log), 0u) << ReadLog(log);
  ExpectRemoved(DefaultInstallDir());
}

TEST_F(Disc, UpgradeOverRunningScanner) {
  ASSERT_TRUE(InstalledProducts().empty());
  const std::string dir = "C:\\Fendral\\";
  std::string log = Work() + "logs\\old." + PrefixName() + ".log";
  ASSERT_EQ(RunCommand("\"" + SystemProgram("msiexec.exe") + "\" /i \"" + Env("FENDRAL_OLD_PACKAGE") +
                "\" /qn /l*v \"" + log + "\" INSTALLDIR=" + dir +
                " USERNAME=\"Anna Berger\" COMPANYNAME=\"Berger und Partner\""),
            0u)
      << ReadLog(log);
  ExpectInstalled(dir, "3.0.3000");
  std::vector<std::string> old_products = InstalledProducts();

  // The lower version's scanner is running when the new version is installed over it.
  harness::Process scanner = harness::Process::Start("\"" + dir + "tarnex.exe\"", dir);
  ASSERT_TRUE(scanner.ok());
  harness::MessageBoxAnswerer scanner_boxes(
      scanner.pid(), [](const std::string&, const std::string&) { return IDOK; });
  EXPECT_NE(harness::WaitForTopWindow(scanner.pid(), "Ttarnexform", nullptr, 60000), nullptr)
      << "the scanner showed no main window";

  // From a disc folder whose name has blanks: the launcher starts the setup by that path.
  log = SetOptions(Env("FENDRAL_SPACED_DISC"), "upgrade");
  std::vector<harness::MessageBoxAnswerer::Seen> boxes;
  EXPECT_EQ(InstallThroughLauncher(Env("FENDRAL_SPACED_DISC"), nullptr, &boxes), 0u)
      << ReadLog(log);
  DWORD code = 99;
  EXPECT_TRUE(scanner.Wait(0, &code)) << "the scanner still runs after the setup";

  ExpectInstalled(dir, "3.1.3145");
  EXPECT_NE(InstalledProducts(), old_products);
  // The properties saved by the lower version came back and were saved again.
  EXPECT_EQ(StringOr(HKEY_LOCAL_MACHINE, kSetupKey, "InstallDir", "(none)"), dir);
  EXPECT_EQ(StringOr(HKEY_LOCAL_MACHINE, kSetupKey, "UserName", "(none)"), "Anna Berger");
  EXPECT_EQ(StringOr(HKEY_LOCAL_MACHINE, kSetupKey, "Company", "(none)"), "Berger und Partner");
}

TEST_F(Disc, RemoveAfterFilesDeletedByHand) {
  const std::string dir = "C:\\Fendral\\";
  // The upgraded scanner runs once and leaves its log, which the removal takes away with the
  // rest although the scanner itself is gone by then.
  EXPECT_LT(RunCommand("\"" + dir + "tarnex.exe\" /x \"" + ScanFolderWithTrojan() + "\"", 60000),
            9998u)
      << "the scan did not end";
  EXPECT_TRUE(Exists(dir + "logfile.txt"));
  for (const char* f : {"tarnex.exe", "zlmsg.dll", "ZLRESEN.DLL"}) DeleteFileA((dir + f).c_str());
  std::string log;
  EXPECT_EQ(RemoveThroughUninstallEntry("remove-deleted", &log), 0u) << ReadLog(log);
  ExpectRemoved(dir);
}

}  // namespace
