// The scanner of tarnex.exe driven from outside as a user would. scan_drives.sh runs this program
// in a throwaway prefix where T: is a removable drive and U: a network drive (two empty folders):
// the drive scan through the window (stop, finds, statistics, problems, cleaning, details, the
// trojan database browser), the files dropped on the main window, and the command-line scans,
// silent and not, read back through the session log, "problems.log" and the disk.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
// The common controls need the base declarations first.
#include <commctrl.h>
#include <shlobj.h>

#include "../form_ids.h"
#include "app_fixture_win.h"
#include "gtest/gtest.h"
#include "scan/scan_texts.h"

using namespace apptest;

namespace {

const std::string kTree = SUITE_SAMPLE_TREE;

HWND Ctl(HWND w, int id) {
  return harness::FindControlById(w, id);
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeDirs(const std::string& path) {
  for (size_t i = path.find('\\', 3); i != std::string::npos; i = path.find('\\', i + 1))
    CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
  CreateDirectoryA(path.c_str(), nullptr);
}

// A sample file of the tree copied to dest (folders made as needed).
void PutSample(const std::string& sample, const std::string& dest) {
  MakeDirs(dest.substr(0, dest.find_last_of('\\')));
  ASSERT_TRUE(CopyFileA((kTree + "\\" + sample).c_str(), dest.c_str(), FALSE))
      << sample << " -> " << dest;
}

// Harmless files in `folders` folders of `per` files each, so that a scan takes a while.
void PutFiller(const std::string& root, int folders, int per) {
  for (int f = 0; f < folders; ++f) {
    std::string dir = root + "filler" + std::to_string(f) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    for (int i = 0; i < per; ++i)
      WriteFile(dir + "f" + std::to_string(i) + ".exe", "harmless " + std::to_string(i));
  }
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

size_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
  return size_t(std::find(v.begin(), v.end(), s) - v.begin());
}

int CountPrefix(const std::vector<std::string>& v, const std::string& prefix) {
  return int(std::count_if(v.begin(), v.end(),
                           [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + " | ";
  return s;
}

bool WaitGone(HWND w, DWORD ms = 10000) {
  return harness::WaitFor([&] { return IsWindow(w) ? nullptr : HWND(1); }, ms) != nullptr;
}

bool WaitEnabled(HWND w, bool enabled, DWORD ms = 10000) {
  return harness::WaitFor([&] { return (IsWindowEnabled(w) != FALSE) == enabled ? w : nullptr; },
                          ms) != nullptr;
}

// Selects a found-list line as a click does.
void SelectFound(HWND scan, const std::string& name) {
  HWND list = Ctl(scan, kIdScanFoundList);
  std::vector<std::string> items = harness::ListBoxItems(list);
  size_t i = IndexOf(items, name);
  ASSERT_LT(i, items.size()) << name;
  SendMessageA(list, LB_SETCURSEL, WPARAM(i), 0);
  PostMessageA(scan, WM_COMMAND, MAKEWPARAM(kIdScanFoundList, LBN_SELCHANGE), LPARAM(list));
}

// The sample files a scan must find, put under root.
void PutTrojans(const std::string& root) {
  PutSample("games\\solitaire.exe", root + "games\\solitaire.exe");
  PutSample("downloads\\FREEPICS.EXE", root + "downloads\\FREEPICS.EXE");
  PutSample("games\\cards.dll", root + "games\\cards.dll");
  PutSample("readme.txt", root + "readme.txt");
}

std::string TestBinDir() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.find_last_of("\\/") + 1);
}

// A stand-in "browser.exe" in the test folder, registered (in the throwaway prefix) as the
// program that opens web addresses.
void RegisterBrowser(const AppFolder& folder) {
  ASSERT_TRUE(CopyFileA((TestBinDir() + "app_standin.exe").c_str(),
                        folder.Path("browser.exe").c_str(), FALSE));
  DeleteTree(HKEY_CLASSES_ROOT, "http\\shell\\open\\ddeexec");
  WriteValue(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", "",
             "\"" + folder.Path("browser.exe") + "\" \"%1\"");
}

// Counts the beeps of the program that owns `window`: a window hook loads the watching library
// (tests/beep_hook_win.cpp) into its thread, which then counts each MessageBeep on a semaphore
// before passing it on.
class BeepWatch {
 public:
  explicit BeepWatch(HWND window) {
    beeps_ = CreateSemaphoreA(nullptr, 0, 1000, "TarnexTestBeep");
    module_ = LoadLibraryA((TestBinDir() + "app_beep_hook.dll").c_str());
    FARPROC proc = module_ ? GetProcAddress(module_, "BeepWatchHook") : nullptr;
    if (!beeps_ || !proc) return;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC,
                              reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(proc)),
                              module_, GetWindowThreadProcessId(window, nullptr));
    // A message sent to the thread runs the hook there before this returns.
    if (hook_) SendMessageA(window, WM_NULL, 0, 0);
  }
  ~BeepWatch() {
    if (hook_) UnhookWindowsHookEx(hook_);
    if (module_) FreeLibrary(module_);
    if (beeps_) CloseHandle(beeps_);
  }
  BeepWatch(const BeepWatch&) = delete;
  BeepWatch& operator=(const BeepWatch&) = delete;
  bool ok() const { return hook_ != nullptr; }
  // The beeps since the last call.
  int Count() {
    int n = 0;
    while (WaitForSingleObject(beeps_, 0) == WAIT_OBJECT_0) ++n;
    return n;
  }

 private:
  HANDLE beeps_ = nullptr;
  HMODULE module_ = nullptr;
  HHOOK hook_ = nullptr;
};

}  // namespace

// The drive scan through the window over a removable T: and a network U:.
TEST(ScanWindow, DriveScanStopsFindsReportsProblemsCleansAndShowsDetails) {
  AppFolder folder;
  std::string t = "T:\\", u = "U:\\";
  ASSERT_TRUE(Exists(t) && Exists(u)) << "run through scan_drives.sh";
  PutFiller(t, 200, 150);
  PutTrojans(t);
  PutSample("system\\msupdate.com", t + "system\\msupdate.com");
  PutSample("My Documents\\solitaire copy.exe", u + "My Documents\\solitaire copy.exe");
  // A file another program holds without sharing cannot be examined: a problem.
  WriteFile(u + "locked.exe", "locked");
  HANDLE locked =
      CreateFileA((u + "locked.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);

  harness::Process app = folder.Start();
  ASSERT_TRUE(app.ok());
  harness::MessageBoxAnswerer answers(app.pid(), [](const std::string&, const std::string& text) {
    return text.find("do you wish") != std::string::npos ? IDYES : IDOK;
  });
  HWND main = WaitForMainWindow(app.pid());
  ASSERT_NE(main, nullptr);

  // The drive lines: checking the removable and network boxes checks T: and U: only.
  HWND drives = Ctl(main, kIdDriveScanList);
  std::vector<std::string> lines = harness::ListBoxItems(drives);
  size_t ti = lines.size(), ui = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("T:\\ ", 0) == 0) ti = i;
    if (lines[i].rfind("U:\\ ", 0) == 0) ui = i;
  }
  ASSERT_LT(ti, lines.size()) << Joined(lines);
  ASSERT_LT(ui, lines.size()) << Joined(lines);
  harness::Click(harness::FindControl(main, "Button", "Scan local removable drives"));
  harness::Click(harness::FindControl(main, "Button", "Scan network drives"));
  ASSERT_TRUE(harness::WaitFor(
      [&] { return SendMessageA(drives, LB_GETITEMDATA, ui, 0) == 1 ? drives : nullptr; }, 5000));
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(SendMessageA(drives, LB_GETITEMDATA, i, 0), (i == ti || i == ui) ? 1 : 0) << lines[i];

  // First scan: stopped with Escape while it counts the files of T:. The count ends short, U: is
  // not counted and nothing is examined.
  PostCommand(main, kCmdScan);
  HWND scan = harness::WaitForTopWindow(app.pid(), TARNEX_SCAN_CLASS, "Scan", 20000);
  ASSERT_NE(scan, nullptr);
  ASSERT_TRUE(
      WaitForText(Ctl(scan, kIdScanFileInfo), "Gathering system information... one moment", 20000))
      << harness::GetText(Ctl(scan, kIdScanFileInfo));
  PostMessageA(scan, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(WaitForText(Ctl(scan, IDCANCEL), "&Close", 30000));
  std::vector<std::string> log = folder.LogMessages();
  EXPECT_TRUE(Contains(log, "Scan Interrupted")) << Joined(log);
  EXPECT_TRUE(Contains(log, "File Count for Drive T"));
  EXPECT_FALSE(Contains(log, "File Count for Drive U")) << "the count went on after the stop";
  EXPECT_FALSE(Contains(log, "Scanning Drive T")) << "files examined after a stop while counting";
  const size_t count_line =
      size_t(std::find_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("File count is ", 0) == 0; }) -
             log.begin());
  ASSERT_LT(count_line, log.size()) << Joined(log);
  EXPECT_LT(std::atoi(log[count_line].c_str() + 14), 30005) << log[count_line];
  // Neither drive was examined: the status says so rather than giving statistics of a scan.
  EXPECT_EQ(harness::GetText(Ctl(main, kIdStatusText))
                .rfind("Scan interrupted: 2 of 2 drives not examined", 0),
            0u)
      << harness::GetText(Ctl(main, kIdStatusText));
  PostMessageA(scan, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(WaitGone(scan));
  ASSERT_TRUE(WaitEnabled(main, true));

  // Second scan: stopped with Escape while it examines T:.
  PostCommand(main, kCmdScan);
  scan = harness::WaitForTopWindow(app.pid(), TARNEX_SCAN_CLASS, "Scan", 20000);
  ASSERT_NE(scan, nullptr);
  HWND cancel = Ctl(scan, IDCANCEL);
  HWND files = Ctl(scan, kIdScanFilesScanned);
  EXPECT_EQ(harness::GetText(cancel), "&Stop");
  EXPECT_FALSE(IsWindowEnabled(main)) << "the main window stays usable during a drive scan";
  // The first tick of the elapsed-time timer shows the files examined.
  ASSERT_TRUE(
      harness::WaitFor([&] { return harness::GetText(files).empty() ? nullptr : files; }, 60000))
      << "no statistics while scanning";
  EXPECT_NE(harness::GetText(Ctl(scan, kIdScanElapsedTime)).find(" second(s)"), std::string::npos);
  Shot("scan_during", scan);
  PostMessageA(scan, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(WaitForText(cancel, "&Close", 30000)) << harness::GetText(cancel);
  log = folder.LogMessages();
  EXPECT_EQ(CountPrefix(log, "Scan Interrupted"), 2) << Joined(log);
  EXPECT_TRUE(Contains(log, "Scanning Drive T")) << Joined(log);
  EXPECT_FALSE(Contains(log, "Scanning Drive U")) << "the scan went on after the stop";
  EXPECT_TRUE(WaitForText(Ctl(scan, kIdScanFileInfo), "Scan interrupted."))
      << harness::GetText(Ctl(scan, kIdScanFileInfo));
  EXPECT_TRUE(Contains(log, "Scan interrupted: 2 of 2 drives not examined")) << Joined(log);
  // Escape now closes the window and gives the main window back.
  PostMessageA(scan, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(WaitGone(scan));
  EXPECT_TRUE(WaitEnabled(main, true));

  // Third scan to its end.
  PostCommand(main, kCmdScan);
  scan = harness::WaitForTopWindow(app.pid(), TARNEX_SCAN_CLASS, "Scan", 20000);
  ASSERT_NE(scan, nullptr);
  cancel = Ctl(scan, IDCANCEL);
  ASSERT_TRUE(WaitForText(cancel, "&Close", 120000)) << "the scan did not end";
  ASSERT_TRUE(harness::WaitFor(
      [&] { return folder.StandinCalls("notepad").empty() ? nullptr : main; }, 10000))
      << "the problem log was not offered";
  HWND found = Ctl(scan, kIdScanFoundList);
  EXPECT_EQ(harness::ListBoxItems(found),
            (std::vector<std::string>{"Demo.Backdoor", "Demo.Dropper", "Demo.Keylogger"}));
  EXPECT_EQ(harness::GetText(Ctl(scan, kIdScanTrojansFound)), "");
  EXPECT_EQ(harness::GetText(Ctl(scan, kIdScanFileInfo)), "Scan completed.");
  EXPECT_EQ(harness::GetText(Ctl(scan, kIdScanTimeLeft)), "");
  EXPECT_EQ(SendMessageA(Ctl(scan, kIdScanProgress), PBM_GETPOS, 0, 0),
            SendMessageA(Ctl(scan, kIdScanProgress), PBM_GETRANGE, FALSE, 0));
  EXPECT_FALSE(IsWindowEnabled(Ctl(scan, kIdScanCleanBtn)));
  EXPECT_TRUE(IsWindowEnabled(Ctl(scan, kIdScanCleanAllBtn)));
  EXPECT_TRUE(IsWindowEnabled(Ctl(scan, kIdScanDetailsBtn)));
  // 30000 fillers, 5 samples on T:, 2 files on U:; the last tick may come before the last file.
  std::string status = harness::GetText(Ctl(main, kIdStatusText));
  EXPECT_EQ(status.rfind("30007 files scanned in ", 0), 0u) << status;
  int shown = std::atoi(harness::GetText(Ctl(scan, kIdScanFilesScanned)).c_str());
  EXPECT_GT(shown, 0);
  EXPECT_LE(shown, 30007);
  Shot("scan_after", scan);

  log = folder.LogMessages();
  // The third scan's lines.
  auto begin = std::find(log.rbegin(), log.rend(), "Beginning Scan");
  ASSERT_NE(begin, log.rend());
  log.erase(log.begin(), begin.base() - 1);
  std::vector<std::string> want = {
      "Beginning Scan",         "Scanning active memory...", "Active memory scan complete.",
      "File Count for Drive T", "File Count for Drive U",    "File count is 30007",
      "Scanning Drive T",       "Scanning Drive U",          "Scan Complete"};
  size_t at = 0;
  for (const std::string& w : want) {
    size_t i = IndexOf(log, w);
    EXPECT_LT(i, log.size()) << "missing: " << w;
    EXPECT_GE(i, at) << "out of order: " << w;
    at = i;
  }
  std::string problems = ReadFile(folder.Path("problems.log"));
  EXPECT_NE(problems.find("U:\\locked.exe\r\n"), std::string::npos) << problems;
  std::vector<harness::MessageBoxAnswerer::Seen> seen = answers.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().text,
            "There were problems detecting during scanning, do you wish to view the problem log?");
  EXPECT_EQ(folder.StandinCalls("notepad").back(),
            "notepad \"" + folder.Path("problems.log") + "\"");
  EXPECT_EQ(folder.DecoyNotepadCalls(), std::vector<std::string>{});
  CloseHandle(locked);

  // Details of the finds, before cleaning.
  harness::Click(Ctl(scan, kIdScanDetailsBtn));
  HWND details = harness::WaitForTopWindow(app.pid(), TARNEX_DETAILS_CLASS, "Details");
  ASSERT_NE(details, nullptr);
  std::string text = harness::GetText(Ctl(details, kIdDetailsText));
  EXPECT_NE(text.find("Demo.Backdoor\r\n * T:\\games\\solitaire.exe\r\n * U:\\My Documents\\"
                      "solitaire copy.exe\r\n\r\n"),
            std::string::npos)
      << text;
  Shot("details", details);
  harness::Click(Ctl(details, IDCANCEL));
  ASSERT_TRUE(WaitGone(details));

  // Clean Selected: one trojan; selecting it again keeps both buttons off.
  SelectFound(scan, "Demo.Dropper");
  ASSERT_TRUE(WaitEnabled(Ctl(scan, kIdScanCleanBtn), true));
  harness::Click(Ctl(scan, kIdScanCleanBtn));
  ASSERT_TRUE(harness::WaitFor(
      [&] { return Exists(t + "downloads\\FREEPICS.EXE") ? nullptr : scan; }, 20000));
  ASSERT_TRUE(WaitEnabled(Ctl(scan, kIdScanCleanBtn), false));
  EXPECT_TRUE(Exists(t + "games\\solitaire.exe")) << "Clean Selected cleaned more than one";
  // The details now say the cleaned one is cleaned.
  harness::Click(Ctl(scan, kIdScanDetailsBtn));
  details = harness::WaitForTopWindow(app.pid(), TARNEX_DETAILS_CLASS, "Details");
  ASSERT_NE(details, nullptr);
  text = harness::GetText(Ctl(details, kIdDetailsText));
  EXPECT_NE(text.find("Demo.Dropper\r\n * Cleaned\r\n\r\n"), std::string::npos) << text;
  harness::Click(Ctl(details, IDCANCEL));
  ASSERT_TRUE(WaitGone(details));
  SelectFound(scan, "Demo.Backdoor");
  ASSERT_TRUE(WaitEnabled(Ctl(scan, kIdScanCleanAllBtn), true));
  SelectFound(scan, "Demo.Dropper");
  ASSERT_TRUE(WaitEnabled(Ctl(scan, kIdScanCleanAllBtn), false));

  // Clean All: the others, and a word about the one cleaned already.
  SelectFound(scan, "Demo.Backdoor");
  ASSERT_TRUE(WaitEnabled(Ctl(scan, kIdScanCleanAllBtn), true));
  harness::Click(Ctl(scan, kIdScanCleanAllBtn));
  ASSERT_TRUE(WaitEnabled(Ctl(scan, kIdScanDetailsBtn), false, 30000));
  for (const std::string& gone : {t + "games\\solitaire.exe", t + "system\\msupdate.com",
                                  u + "My Documents\\solitaire copy.exe"})
    EXPECT_FALSE(Exists(gone)) << gone;
  EXPECT_TRUE(Exists(t + "games\\cards.dll"));
  seen = answers.seen();
  bool already = false;
  for (const auto& s : seen) already |= s.text == "This trojan has already been cleaned.";
  EXPECT_TRUE(already);
  log = folder.LogMessages();
  EXPECT_GE(CountPrefix(log, "CLEAN: "), 4) << Joined(log);

  // The trojan database browser from the scan window, with the selected name searched.
  harness::Click(Ctl(scan, kIdScanTrojanDbBtn));
  HWND browser = harness::WaitForTopWindow(app.pid(), TARNEX_TLIST_CLASS, "Trojan List");
  ASSERT_NE(browser, nullptr);
  HWND list = Ctl(browser, kIdTListList);
  ASSERT_TRUE(harness::WaitFor(
      [&] { return SendMessageA(list, LB_GETCURSEL, 0, 0) == 0 ? list : nullptr; }, 5000))
      << "the selected name was not searched";
  EXPECT_EQ(
      harness::ListBoxItems(list),
      (std::vector<std::string>{"Demo.Backdoor", "Demo.Dropper", "Demo.Keylogger", "Demo.Unseen"}));
  // From here every beep of the program is counted (and still sounded).
  BeepWatch beeps(browser);
  ASSERT_TRUE(beeps.ok());
  harness::SetText(Ctl(browser, kIdTListQuickSearch), "dEmO.k");
  ASSERT_TRUE(harness::WaitFor(
      [&] { return SendMessageA(list, LB_GETCURSEL, 0, 0) == 2 ? list : nullptr; }, 5000));
  EXPECT_EQ(beeps.Count(), 0) << "a beep for a name that was found";
  // A text no name starts with: one beep, the selection stays.
  harness::SetText(Ctl(browser, kIdTListQuickSearch), "dEmO.kz");
  EXPECT_EQ(beeps.Count(), 1);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
  std::string shown_text = harness::GetText(Ctl(browser, kIdTListDisplay));
  EXPECT_NE(shown_text.find("Created: 2002-12-01 Modified: 2002-12-01"), std::string::npos)
      << shown_text;
  EXPECT_NE(shown_text.find("Description is unavailable."), std::string::npos) << shown_text;
  // The field takes 20 characters at most.
  EXPECT_EQ(SendMessageA(Ctl(browser, kIdTListQuickSearch), EM_GETLIMITTEXT, 0, 0), 20);
  Shot("trojan_list", browser);
  // "Go to online database" opens the address with the program registered for web addresses.
  RegisterBrowser(folder);
  ClickAt(Ctl(browser, kIdTListLink), 5, 5);
  std::vector<std::string> opened = folder.WaitForStandinCalls("browser", 1);
  ASSERT_EQ(opened.size(), 1u) << "the link opened nothing";
  const std::string link_command =
      "\"" + folder.Path("browser.exe") + "\" \"http://www.kelvane.com/trojans/\"";
  EXPECT_EQ(opened[0].substr(0, link_command.size()), link_command);
  harness::Click(Ctl(browser, IDCANCEL));
  ASSERT_TRUE(WaitGone(browser));

  harness::Click(cancel);
  ASSERT_TRUE(WaitGone(scan));
  PostCommand(main, kCmdExit);
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(30000, &code));
}

// `autoscan` and `autoclean` set in the registry: once started, the program scans the local fixed
// drive (C:, the only one here) by itself and cleans what it found without a click; "&Minimize"
// puts the main and the scan window away meanwhile.
TEST(ScanWindow, AutoScanFindsAndAutoCleanCleansWithoutAClick) {
  AppFolder folder;
  std::string dir = folder.Path("auto\\");
  PutTrojans(dir);
  WriteValue(HKEY_CURRENT_USER, kOptionsKey, "autoscan", "1");
  WriteValue(HKEY_CURRENT_USER, kOptionsKey, "autoclean", "1");
  harness::Process app = folder.Start();
  ASSERT_TRUE(app.ok());
  harness::MessageBoxAnswerer answers(app.pid(), [](const std::string&, const std::string& text) {
    return text.find("do you wish") != std::string::npos ? IDNO : IDOK;
  });
  HWND main = WaitForMainWindow(app.pid());
  ASSERT_NE(main, nullptr);
  HWND scan = harness::WaitForTopWindow(app.pid(), TARNEX_SCAN_CLASS, "Scan", 20000);
  ASSERT_NE(scan, nullptr) << "no scan started by itself";
  harness::Click(Ctl(scan, kIdScanMinBtn));
  ASSERT_TRUE(
      harness::WaitFor([&] { return IsIconic(main) && IsIconic(scan) ? scan : nullptr; }, 5000))
      << "\"&Minimize\" left a window up: main " << IsIconic(main) << ", scan " << IsIconic(scan);
  ASSERT_TRUE(WaitForText(Ctl(scan, IDCANCEL), "&Close", 120000)) << "the scan did not end";

  // The line of C: and the fixed-drive box are ticked, nothing else.
  EXPECT_TRUE(harness::IsChecked(harness::FindControl(main, "Button", "Scan local fixed drives")));
  HWND drives = Ctl(main, kIdDriveScanList);
  std::vector<std::string> lines = harness::ListBoxItems(drives);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(SendMessageA(drives, LB_GETITEMDATA, i, 0), lines[i].rfind("C:\\", 0) == 0 ? 1 : 0)
        << lines[i];

  std::vector<std::string> log = folder.LogMessages();
  EXPECT_TRUE(Contains(log, "Scanning Drive C")) << Joined(log);
  EXPECT_FALSE(Contains(log, "Scanning Drive Z"));
  EXPECT_TRUE(Contains(log, "Constructing Cleaner Record for Demo.Backdoor which was found in " +
                                dir + "games\\solitaire.exe"))
      << Joined(log);
  EXPECT_EQ(harness::ListBoxItems(Ctl(scan, kIdScanFoundList)),
            (std::vector<std::string>{"Demo.Backdoor", "Demo.Dropper"}));
  // Cleaned, though nobody clicked "&Clean All".
  EXPECT_FALSE(Exists(dir + "games\\solitaire.exe"));
  EXPECT_FALSE(Exists(dir + "downloads\\FREEPICS.EXE"));
  EXPECT_TRUE(Exists(dir + "games\\cards.dll"));
  EXPECT_TRUE(Exists(dir + "readme.txt"));
  EXPECT_GE(CountPrefix(log, "CLEAN: "), 2) << Joined(log);
  EXPECT_FALSE(IsWindowEnabled(Ctl(scan, kIdScanCleanAllBtn)));
  EXPECT_FALSE(IsWindowEnabled(Ctl(scan, kIdScanDetailsBtn)));
  ShowWindow(main, SW_RESTORE);
  ShowWindow(scan, SW_RESTORE);
  Shot("scan_autoclean", scan);

  harness::Click(Ctl(scan, IDCANCEL));
  ASSERT_TRUE(WaitGone(scan));
  PostCommand(main, kCmdExit);
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(30000, &code));
}

namespace {

// Watches a program until it ends: whether a window of the scanner was ever visible.
struct RunWatch {
  bool main_seen = false, scan_seen = false, ended = false;
  DWORD code = 99;
};

RunWatch WatchToEnd(harness::Process& app, DWORD ms) {
  RunWatch w;
  for (DWORD waited = 0; waited < ms; waited += 20) {
    if (app.Wait(0, &w.code)) {
      w.ended = true;
      break;
    }
    w.main_seen |= harness::FindTopWindow(app.pid(), TARNEX_MAIN_CLASS, nullptr) != nullptr;
    w.scan_seen |= harness::FindTopWindow(app.pid(), TARNEX_SCAN_CLASS, nullptr) != nullptr;
    Sleep(20);
  }
  return w;
}

}  // namespace

// Silent command-line scans end by themselves; what they did is read from the log, the problem
// log and the disk.
TEST(CommandLineScan, SilentRunsWithAndWithoutCleanAndBackup) {
  struct Case {
    const char* switches;
    bool trojans;
    bool locked;
    const char* message;  // the one message box expected, or null
    const char* after;    // "kept", "deleted" or "renamed"
  } cases[] = {
      {"/x", false, false, "No trojans were detected.", "kept"},
      {"/x", true, false, nullptr, "kept"},
      {"/x /c", true, true, nullptr, "deleted"},
      {"/c /x /b", true, false, nullptr, "renamed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.switches) + (c.trojans ? " trojans" : " clean"));
    AppFolder folder;
    std::string dir = folder.Path("scan me\\");
    MakeDirs(dir);
    if (c.trojans) {
      PutTrojans(dir);
    } else {
      PutSample("games\\cards.dll", dir + "cards.dll");
    }
    std::string args = std::string(c.switches) + " \"" + dir.substr(0, dir.size() - 1) + "\"";
    HANDLE locked = INVALID_HANDLE_VALUE;
    if (c.locked) {
      WriteFile(folder.Path("locked.exe"), "locked");
      locked = CreateFileA(folder.Path("locked.exe").c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
      args += " \"" + folder.Path("locked.exe") + "\"";
    }
    harness::Process app = folder.Start(args);
    ASSERT_TRUE(app.ok());
    harness::MessageBoxAnswerer answers(
        app.pid(), [](const std::string&, const std::string&) { return IDOK; });
    RunWatch w = WatchToEnd(app, 60000);
    if (locked != INVALID_HANDLE_VALUE) CloseHandle(locked);
    ASSERT_TRUE(w.ended) << "the silent run did not end by itself";
    EXPECT_FALSE(w.main_seen) << "main window shown in a silent run";
    EXPECT_FALSE(w.scan_seen) << "scan window shown in a silent run";
    std::vector<harness::MessageBoxAnswerer::Seen> seen = answers.seen();
    if (c.message) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].text, c.message);
    } else {
      EXPECT_TRUE(seen.empty()) << seen.front().text;
    }

    std::vector<std::string> log = folder.LogMessages();
    EXPECT_EQ(log.empty() ? "" : log.back(), "*** End Session ***");
    const std::string sol = dir + "games\\solitaire.exe", pics = dir + "downloads\\FREEPICS.EXE";
    if (c.trojans) {
      EXPECT_TRUE(
          Contains(log, "Constructing Cleaner Record for Demo.Backdoor which was found in " + sol))
          << Joined(log);
      EXPECT_TRUE(
          Contains(log, "Constructing Cleaner Record for Demo.Dropper which was found in " + pics));
      std::string how = c.after;
      EXPECT_EQ(Exists(sol), how == "kept");
      EXPECT_EQ(Exists(pics), how == "kept");
      EXPECT_EQ(Exists(sol + ".zi3"), how == "renamed");
      EXPECT_EQ(Exists(pics + ".zi3"), how == "renamed");
      EXPECT_EQ(CountPrefix(log, "CLEAN: ") > 0, how != "kept") << Joined(log);
    }
    EXPECT_TRUE(Exists(dir + "games\\cards.dll") || !c.trojans);
    std::string problems = ReadFile(folder.Path("problems.log"));
    if (c.locked) {
      EXPECT_NE(problems.find(folder.Path("locked.exe") + "\r\n"), std::string::npos) << problems;
    } else {
      EXPECT_FALSE(Exists(folder.Path("problems.log"))) << problems;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

// Without "/x" the windows show the finds, and "&Close" ends the program.
TEST(CommandLineScan, VisibleRunListsFindsAndCloseEndsTheProgram) {
  AppFolder folder;
  std::string dir = folder.Path("visible\\");
  PutTrojans(dir);
  harness::Process app =
      folder.Start("\"" + dir + "games\\solitaire.exe\" \"" + dir + "readme.txt\"");
  ASSERT_TRUE(app.ok());
  HWND scan = harness::WaitForTopWindow(app.pid(), TARNEX_SCAN_CLASS, "Scan", 20000);
  ASSERT_NE(scan, nullptr);
  HWND main = WaitForMainWindow(app.pid(), 5000);
  EXPECT_NE(main, nullptr) << "the main window is not shown";
  HWND cancel = Ctl(scan, IDCANCEL);
  ASSERT_TRUE(WaitForText(cancel, "&Close", 30000));
  EXPECT_EQ(harness::ListBoxItems(Ctl(scan, kIdScanFoundList)),
            std::vector<std::string>{"Demo.Backdoor"});
  EXPECT_EQ(harness::GetText(Ctl(scan, kIdScanFilesScanned)), "2");
  EXPECT_EQ(harness::GetText(Ctl(main, kIdStatusText)).rfind("2 files scanned in 0m:", 0), 0u);
  EXPECT_TRUE(Exists(dir + "games\\solitaire.exe"));
  Shot("scan_command_line", scan);
  harness::Click(cancel);
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(30000, &code)) << "\"&Close\" did not end the program";
}

namespace {

// Drops items on a window of another process as the shell does: a DROPFILES block with the
// names, in memory of the receiving process, handed over with WM_DROPFILES.
bool DropOn(HWND target, DWORD pid, const std::vector<std::string>& items) {
  std::string names;
  for (const auto& i : items) names += i + '\0';
  names += '\0';
  std::vector<char> block(sizeof(DROPFILES) + names.size());
  auto* df = reinterpret_cast<DROPFILES*>(block.data());
  df->pFiles = sizeof(DROPFILES);
  df->fWide = FALSE;
  std::copy(names.begin(), names.end(), block.begin() + sizeof(DROPFILES));
  HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!proc) return false;
  void* remote =
      VirtualAllocEx(proc, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  bool ok = remote && WriteProcessMemory(proc, remote, block.data(), block.size(), nullptr);
  CloseHandle(proc);
  return ok && PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
}

}  // namespace

// A folder and a single file dropped on the main window: the folder is walked with the tests of
// the drive scan, the file is examined whatever its extension; the main window stays usable.
TEST(DropTarget, DroppedFolderAndFileAreScannedFromAnotherProcess) {
  AppFolder folder;
  std::string dir = folder.Path("dropped\\");
  PutTrojans(dir);
  // Not examined inside a dropped folder (no scanned extension)...
  PutSample("docs\\keylog.txt", dir + "docs\\keylog.txt");
  // ...but examined when dropped on its own.
  PutSample("docs\\keylog.txt", folder.Path("note.txt"));
  harness::Process app = folder.Start();
  ASSERT_TRUE(app.ok());
  HWND main = WaitForMainWindow(app.pid());
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(WaitForText(Ctl(main, kIdStatusText), "Ready."));
  ASSERT_TRUE(DropOn(main, app.pid(), {dir.substr(0, dir.size() - 1), folder.Path("note.txt")}));
  HWND scan = harness::WaitForTopWindow(app.pid(), TARNEX_SCAN_CLASS, "Scan", 20000);
  ASSERT_NE(scan, nullptr) << "the drop started no scan";
  ASSERT_TRUE(WaitForText(Ctl(scan, IDCANCEL), "&Close", 30000));
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_EQ(harness::ListBoxItems(Ctl(scan, kIdScanFoundList)),
            (std::vector<std::string>{"Demo.Backdoor", "Demo.Dropper", "Demo.Keylogger"}));
  // Each item counts once, and so does each file the folder's walk passes to its tests (5).
  EXPECT_EQ(harness::GetText(Ctl(scan, kIdScanFilesScanned)), "7");
  // The end of the scan writes the file line just after the button's caption.
  EXPECT_TRUE(WaitForText(Ctl(scan, kIdScanFileInfo), "Scan completed."))
      << harness::GetText(Ctl(scan, kIdScanFileInfo));
  std::vector<std::string> log = folder.LogMessages();
  EXPECT_TRUE(Contains(log, "Constructing Cleaner Record for Demo.Keylogger which was found in " +
                                folder.Path("note.txt")))
      << Joined(log);
  Shot("scan_dropped", scan);
  harness::Click(Ctl(scan, IDCANCEL));
  ASSERT_TRUE(WaitGone(scan));

  // The main window's Trojan List command shows every trojan of the database.
  PostCommand(main, kCmdTrojanList);
  HWND browser = harness::WaitForTopWindow(app.pid(), TARNEX_TLIST_CLASS, "Trojan List");
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(harness::ListBoxItems(Ctl(browser, kIdTListList)).size(), 4u);
  harness::Click(Ctl(browser, IDCANCEL));
  ASSERT_TRUE(WaitGone(browser));
  PostCommand(main, kCmdExit);
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(30000, &code));
}

namespace {

// A window of the process with the class, shown or hidden (a silent run hides all of them).
HWND FindAnyWindow(DWORD pid, const char* cls) {
  struct Search {
    DWORD pid;
    const char* cls;
    HWND found;
  } search{pid, cls, nullptr};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        char name[64] = "";
        GetClassNameA(w, name, sizeof name);
        if (owner != s->pid || std::string(name) != s->cls) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// How wide text is in the controls' font (the system's dialog font, a stock object and so the
// same in every process); "&" marks a mnemonic and takes no room.
int TextWidth(const std::string& text, HFONT font = nullptr) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return r.right - r.left;
}

// The room a control gives its text: the client width, less a push button's frame.
int TextRoom(HWND control) {
  RECT r;
  GetClientRect(control, &r);
  char cls[32] = "";
  GetClassNameA(control, cls, sizeof cls);
  return r.right - r.left - (std::string(cls) == "Button" ? 2 * GetSystemMetrics(SM_CXEDGE) + 4 : 0);
}

POINT Centre(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

// A command line of a large folder and then a trojan, stopped in the folder: the trojan was never
// examined, so nothing may call the computer clean. Shown, the windows say the scan was
// interrupted and what it left, and stay until "&Close"; silent, a close of the program stops the
// scan and the program ends without a word. Neither says "No trojans were detected.".
TEST(CommandLineScan, StoppedScanIsNeverCalledClean) {
  AppFolder folder;
  const std::string big = folder.Path("bigfill\\");
  MakeDirs(big);
  PutFiller(big, 40, 150);
  const std::string trojan = folder.Path("cl dir\\cmdline.exe");
  PutSample("games\\solitaire.exe", trojan);
  const std::string args = "\"" + big.substr(0, big.size() - 1) + "\" \"" + trojan + "\"";
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "shown");
    DeleteFileA(folder.Path("logfile.txt").c_str());
    harness::Process app = folder.Start(silent ? "/x " + args : args);
    ASSERT_TRUE(app.ok());
    harness::MessageBoxAnswerer answers(
        app.pid(), [](const std::string&, const std::string&) { return IDOK; });
    // The first item is under way once the files-scanned line counts it.
    HWND scan = nullptr;
    ASSERT_TRUE(harness::WaitFor(
        [&] {
          scan = FindAnyWindow(app.pid(), TARNEX_SCAN_CLASS);
          return scan && !harness::GetText(Ctl(scan, kIdScanFilesScanned)).empty() ? scan
                                                                                    : nullptr;
        },
        60000))
        << "the scan did not start";
    if (silent) {
      HWND main = FindAnyWindow(app.pid(), "Ttarnexform");
      ASSERT_NE(main, nullptr);
      PostMessageA(main, WM_CLOSE, 0, 0);
      RunWatch w = WatchToEnd(app, 60000);
      ASSERT_TRUE(w.ended) << "the stopped silent run did not end";
      EXPECT_FALSE(w.main_seen || w.scan_seen) << "a window was shown in a silent run";
    } else {
      HWND main = WaitForMainWindow(app.pid(), 5000);
      ASSERT_NE(main, nullptr);
      PostMessageA(scan, WM_KEYDOWN, VK_ESCAPE, 0);
      HWND cancel = Ctl(scan, IDCANCEL);
      ASSERT_TRUE(WaitForText(cancel, "&Close", 30000));
      EXPECT_TRUE(WaitForText(Ctl(scan, kIdScanFileInfo), "Scan interrupted."))
          << harness::GetText(Ctl(scan, kIdScanFileInfo));
      const std::string status = harness::GetText(Ctl(main, kIdStatusText));
      EXPECT_EQ(status, "Scan interrupted: 2 of 2 items not examined");
      DWORD code = 99;
      EXPECT_FALSE(app.Wait(1500, &code)) << "the program ended by itself after a stop";
      Shot("scan_stopped", scan);
      // The main window's status, with the scan window out of the way for the picture.
      ShowWindow(scan, SW_HIDE);
      Shot("main_stopped", main);
      ShowWindow(scan, SW_SHOW);
      harness::Click(cancel);
      EXPECT_TRUE(app.Wait(30000, &code)) << "\"&Close\" did not end the program";
    }
    EXPECT_TRUE(answers.seen().empty()) << answers.seen().front().text;
    const std::vector<std::string> log = folder.LogMessages();
    EXPECT_TRUE(Contains(log, "Scan interrupted: 2 of 2 items not examined")) << Joined(log);
    EXPECT_EQ(CountPrefix(log, "Constructing Cleaner Record"), 0) << Joined(log);
    EXPECT_EQ(log.empty() ? "" : log.back(), "*** End Session ***");
  }
}

// No caption or line of the scan window or of the main window's tool bar is cut: the buttons
// fit their captions in this system's font, the time-left line takes the longest text a rate up
// to 999,999 files a second gives, and the scan window opens in the middle of the main window.
TEST(ScanWindow, TextsFitAndTheWindowOpensOverTheMainWindow) {
  AppFolder folder;
  const std::string dir = folder.Path("fit\\");
  PutTrojans(dir);
  harness::Process app = folder.Start();
  ASSERT_TRUE(app.ok());
  HWND main = WaitForMainWindow(app.pid());
  ASSERT_NE(main, nullptr);
  // The tool bar's buttons are as wide as their longest caption, in the tool bar's font.
  HWND toolbar = Ctl(main, kIdToolBar);
  ASSERT_NE(toolbar, nullptr);
  LOGFONTA icon_font{};
  SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof icon_font, &icon_font, 0);
  HFONT font = CreateFontIndirectA(&icon_font);
  // The buttons' places, read through memory of the program's own.
  HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                            app.pid());
  ASSERT_NE(proc, nullptr);
  void* remote = VirtualAllocEx(proc, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE,
                                PAGE_READWRITE);
  ASSERT_NE(remote, nullptr);
  const char* const captions[] = {"Scan", "Options", "Trojan List", "Help", "Update", "Exit"};
  RECT bar;
  GetClientRect(main, &bar);
  for (int i = 0; i < 6; ++i) {
    RECT r{};
    ASSERT_TRUE(SendMessageA(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(remote)));
    ASSERT_TRUE(ReadProcessMemory(proc, remote, &r, sizeof r, nullptr));
    EXPECT_GE(r.right - r.left, TextWidth(captions[i], font) + 4) << captions[i];
    EXPECT_GE(r.right - r.left, 56) << captions[i];
    EXPECT_LE(r.right, bar.right) << captions[i] << " is cut by the window's edge";
  }
  VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
  CloseHandle(proc);
  DeleteObject(font);
  Shot("main_window", main);

  ASSERT_TRUE(DropOn(main, app.pid(), {dir.substr(0, dir.size() - 1)}));
  HWND scan = harness::WaitForTopWindow(app.pid(), TARNEX_SCAN_CLASS, "Scan", 20000);
  ASSERT_NE(scan, nullptr);
  ASSERT_TRUE(WaitForText(Ctl(scan, IDCANCEL), "&Close", 30000));
  const POINT over = Centre(main), at = Centre(scan);
  EXPECT_LE(std::abs(over.x - at.x), 2) << "scan window at " << at.x << "," << at.y;
  EXPECT_LE(std::abs(over.y - at.y), 2) << "scan window at " << at.x << "," << at.y;

  // The longest time-left line: the most minutes that 2^31 files leave at 999,999 a second.
  HWND left = Ctl(scan, kIdScanTimeLeft);
  const int32_t remaining = 0x7FFFFFFF / 999999;
  for (const std::string& text :
       {tarnex::TimeLeftText(remaining, 999999.0), tarnex::TimeLeftText(59 * 60 + 59, 2011.0)}) {
    harness::SetText(left, text);
    EXPECT_LE(TextWidth(text), TextRoom(left)) << text;
  }
  Shot("scan_time_left", scan);
  for (int id : {int(kIdScanCleanBtn), int(kIdScanCleanAllBtn), int(kIdScanDetailsBtn),
                 int(kIdScanTrojanDbBtn), int(IDCANCEL), int(kIdScanMinBtn), int(kIdScanFileInfo)}) {
    HWND c = Ctl(scan, id);
    const std::string text = harness::GetText(c);
    EXPECT_LE(TextWidth(text), TextRoom(c)) << text;
  }
  // Every button keeps the design's width at least.
  for (int id : {int(kIdScanCleanBtn), int(kIdScanCleanAllBtn), int(kIdScanDetailsBtn),
                 int(kIdScanTrojanDbBtn)}) {
    RECT r;
    GetClientRect(Ctl(scan, id), &r);
    EXPECT_GE(r.right, 81) << id;
  }
  harness::Click(Ctl(scan, IDCANCEL));
  ASSERT_TRUE(WaitGone(scan));
  PostCommand(main, kCmdExit);
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(30000, &code));
}
