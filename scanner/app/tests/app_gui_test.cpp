// tarnex.exe driven from outside as a user would: start-up and its log, the main window's
// controls and commands, the options dialog with the registry behind it, "/u", a definitions
// file that cannot be loaded, and the shutdown.
#include <algorithm>
#include <cstdio>

#include "../form_ids.h"
#include "app_fixture_win.h"
#include "gtest/gtest.h"

using namespace apptest;

namespace {

const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Closes the main window like the Exit button and waits for the program to end.
DWORD CloseAndWait(harness::Process& app, HWND main) {
  PostCommand(main, kCmdExit);
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(20000, &code)) << "the program did not end";
  return code;
}

// The options dialog opened from the main window.
HWND OpenOptions(DWORD pid, HWND main) {
  PostCommand(main, kCmdOptions);
  HWND dlg = harness::WaitForTopWindow(pid, TARNEX_OPTIONS_CLASS, "Options");
  if (dlg) harness::WaitFor([&] { return harness::FindControlById(dlg, IDCANCEL); }, 5000);
  return dlg;
}

HWND Ctl(HWND dlg, int id) {
  return harness::FindControlById(dlg, id);
}

// Moves the options dialog to the next page as the keyboard would.
void NextPage(HWND dlg) {
  HWND tabs = Ctl(dlg, kIdOptTabs);
  PostMessageA(tabs, WM_KEYDOWN, VK_RIGHT, 0);
  PostMessageA(tabs, WM_KEYUP, VK_RIGHT, 0);
  Sleep(300);
}

bool WaitGone(HWND w) {
  return harness::WaitFor([&] { return IsWindow(w) && IsWindowVisible(w) ? nullptr : HWND(1); },
                          10000) != nullptr;
}

std::string OptionValue(const std::string& name) {
  std::string v = "<missing>";
  ReadValue(HKEY_CURRENT_USER, kOptionsKey, name, &v);
  return v;
}

}  // namespace

// A manual-reset event of this test, known to the programs it drives by name.
class NamedEvent {
 public:
  explicit NamedEvent(const char* name) : h_(CreateEventA(nullptr, TRUE, FALSE, name)) {}
  ~NamedEvent() {
    if (h_) CloseHandle(h_);
  }
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The window-hook stand-in built beside the tests.
std::string ShutdownHookPath() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.find_last_of("\\/") + 1) + "app_shutdown_hook.dll";
}

// A start on a fresh registry: splash, the main window with its controls, the start-up log in
// its order, the defaults in the options dialog, and the log's last line after closing.
TEST(TarnexStartup, FreshStartLogsInOrderShowsWindowAndDefaultsThenEndsSession) {
  AppFolder folder;
  // A log above the default limit of 100 K: the shutdown trims it from the top.
  std::string old_log;
  for (int i = 0; i < 2500; ++i)
    old_log += "[1/1/2001 1:00:00 AM] old line " + std::to_string(i) +
               " .................................\r\n";
  WriteFile(folder.Path("logfile.txt"), old_log);

  harness::Process app = folder.Start();
  ASSERT_TRUE(app.ok());
  HWND splash = harness::WaitForTopWindow(app.pid(), TARNEX_SPLASH_CLASS, nullptr, 20000);
  ASSERT_NE(splash, nullptr) << "no splash window";
  Shot("splash", splash);

  HWND main = WaitForMainWindow(app.pid());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(harness::FindTopWindow(app.pid(), TARNEX_SPLASH_CLASS, nullptr), nullptr)
      << "the splash is still shown with the main window";
  EXPECT_EQ(harness::GetText(main), "Tarnex 3.1 BUILD 3145");
  HWND status = Ctl(main, kIdStatusText);
  EXPECT_TRUE(WaitForText(status, "Ready.")) << harness::GetText(status);
  EXPECT_EQ(harness::GetText(Ctl(main, kIdReadyLed)), "on");
  EXPECT_EQ(harness::GetText(Ctl(main, kIdBusyLed)), "off");
  std::string dbline = harness::GetText(Ctl(main, kIdDatabaseInfo));
  EXPECT_EQ(dbline.rfind("Database v", 0), 0u) << dbline;
  EXPECT_NE(dbline.find(" trojan definitions."), std::string::npos) << dbline;
  for (const char* text :
       {"Scan local fixed drives", "Scan local removable drives", "Scan network drives"})
    EXPECT_NE(harness::FindControl(main, "Button", text), nullptr) << text;
  std::vector<std::string> drives = harness::ListBoxItems(Ctl(main, kIdDriveScanList));
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0].rfind("C:\\ ", 0), 0u) << drives[0];
  Shot("main", main);

  // Defaults of a fresh registry, as the options dialog shows them.
  HWND dlg = OpenOptions(app.pid(), main);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(harness::IsChecked(Ctl(dlg, kIdOptSplash)));
  for (int id : {kIdOptFloppy, kIdOptVexor, kIdOptScanZips, kIdOptScanStealth, kIdOptBackup,
                 kIdOptAutoClean, kIdOptUpdateChk, kIdOptUseProxy, kIdOptUseDefault})
    EXPECT_FALSE(harness::IsChecked(Ctl(dlg, id))) << "control " << id;
  EXPECT_TRUE(harness::IsChecked(Ctl(dlg, kIdOptLog)));
  EXPECT_EQ(harness::GetText(Ctl(dlg, kIdOptLogFile)), folder.Path("logfile.txt"));
  EXPECT_TRUE(harness::IsChecked(Ctl(dlg, kIdOptRestrict)));
  EXPECT_EQ(harness::GetText(Ctl(dlg, kIdOptK)), "100");
  EXPECT_TRUE(harness::ListBoxItems(Ctl(dlg, kIdOptIgnoreList)).empty());
  // Proxy off: the default-proxy box and the address and port stay empty and disabled.
  EXPECT_EQ(harness::GetText(Ctl(dlg, kIdOptPort)), "");
  EXPECT_FALSE(IsWindowEnabled(Ctl(dlg, kIdOptUseDefault)));
  EXPECT_FALSE(IsWindowEnabled(Ctl(dlg, kIdOptAddress)));
  // A check box on a page has no strip of another colour than the tab body around its text:
  // the empty right end of the box and the body just below it show the same colour.
  {
    HWND box = Ctl(dlg, kIdOptSplash);
    RECT r;
    GetWindowRect(box, &r);
    HDC screen = GetDC(nullptr);
    const COLORREF in_box = GetPixel(screen, r.right - 4, (r.top + r.bottom) / 2);
    const COLORREF below = GetPixel(screen, r.right - 4, r.bottom + 2);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(in_box, below) << std::hex << "box " << in_box << ", tab body " << below;
  }
  const char* pages[] = {"general", "scanning", "cleaning", "logging", "update"};
  for (int p = 0; p < 5; ++p) {
    if (p > 0) NextPage(dlg);
    Shot(std::string("options_") + pages[p], dlg);
  }
  EXPECT_TRUE(IsWindowVisible(Ctl(dlg, kIdOptUpdateChk))) << "the Update page is not shown";
  EXPECT_FALSE(IsWindowVisible(Ctl(dlg, kIdOptSplash)));
  harness::Click(Ctl(dlg, IDCANCEL));
  ASSERT_TRUE(WaitGone(dlg));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kOptionsKey)) << "Cancel wrote the options";

  // The shutdown window shows while the log is trimmed. A window hook (a stand-in library of the
  // test) holds the program once the window has painted, until the test has looked.
  NamedEvent shown("TarnexTestShutdownShown"), release("TarnexTestShutdownRelease");
  HMODULE hook_module = LoadLibraryA(ShutdownHookPath().c_str());
  ASSERT_NE(hook_module, nullptr) << ShutdownHookPath();
  HHOOK hook = SetWindowsHookExA(
      WH_CALLWNDPROCRET,
      reinterpret_cast<HOOKPROC>(
          reinterpret_cast<void (*)()>(GetProcAddress(hook_module, "ShutdownShownHook"))),
      hook_module,
      0);
  ASSERT_NE(hook, nullptr);
  PostCommand(main, kCmdExit);
  const bool held = WaitForSingleObject(shown.get(), 30000) == WAIT_OBJECT_0;
  HWND shutdown = held ? harness::FindTopWindow(app.pid(), TARNEX_SHUTDOWN_CLASS, nullptr) : nullptr;
  EXPECT_TRUE(held) << "the shutdown window never painted";
  if (shutdown) {
    EXPECT_NE(harness::FindControl(shutdown, "Static",
                                   "Performing logfile maintenence... one moment please"),
              nullptr);
    harness::SaveScreenshot(harness::ArtifactDir() + "/tarnex_shutdown." + PrefixName() + ".png",
                            shutdown);
  }
  SetEvent(release.get());
  UnhookWindowsHookEx(hook);
  ASSERT_NE(shutdown, nullptr) << "no shutdown window";
  DWORD code = 99;
  ASSERT_TRUE(app.Wait(30000, &code)) << "the program did not end";
  FreeLibrary(hook_module);
  EXPECT_EQ(code, 0u);

  std::vector<std::string> log = folder.LogMessages();
  auto begin = std::find(log.begin(), log.end(), "*** Begin Session ***");
  ASSERT_NE(begin, log.end()) << "no session start in the log";
  // Trimmed at shutdown from the top to below 100 K (line breaks not counted), then the last line.
  std::string kept = ReadFile(folder.Path("logfile.txt"));
  size_t breaks = size_t(std::count(kept.begin(), kept.end(), '\n'));
  EXPECT_LT(kept.size() - 2 * breaks, 102400u + 100u);
  EXPECT_GT(begin - log.begin(), 0) << "trimmed more than needed";
  EXPECT_NE(log.front().rfind("old line 0 ", 0), 0u) << "nothing was trimmed";
  std::vector<std::string> run(begin, log.end());
  // The NT prefix is set to XP for the x86-64 test build and to 2000 for the shipped 32-bit one;
  // both are "Windows2000" to the program.
  char version[16] = "";
  DWORD size = sizeof version;
  RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine", "Version", RRF_RT_REG_SZ, nullptr, version,
               &size);
  const char* system = PrefixName() == "win98" ? "System Is Windows 98 (4.10 (2222. A ))"
                       : std::string(version) == "win2k"
                           ? "System Is Windows2000 (5.0 (2195.Service Pack 4))"
                           : "System Is Windows2000 (5.1 (2600.Service Pack 3))";
  std::vector<std::string> want = {
      "*** Begin Session ***",
      "Loading options",
      system,
      "Local Path: " + folder.dir(),
      // Wine keeps the system folder at system32 in its Windows 98 mode too.
      "System Directory: C:\\windows\\system32\\",
      "Windows Directory: C:\\windows\\",
      "Load Database",
      "Examining drives",
  };
  ASSERT_GE(run.size(), want.size() + drives.size() + 1);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(run[i], want[i]) << "log line " << i;
  // One line per drive, as in the list: root, a blank, the label.
  for (size_t i = 0; i < drives.size(); ++i) EXPECT_EQ(run[want.size() + i], drives[i]);
  EXPECT_EQ(run.back(), "*** End Session ***");
}

TEST(TarnexStartup, UpdateSwitchStartsTheSilentUpdaterAndEndsWithoutScanning) {
  AppFolder folder;
  harness::Process app = folder.Start("/u");
  ASSERT_TRUE(app.ok());
  bool window_seen = false;
  DWORD code = 99;
  for (int i = 0; i < 300 && !app.Wait(0, &code); ++i) {
    if (harness::FindTopWindow(app.pid(), nullptr, nullptr)) window_seen = true;
    Sleep(50);
  }
  ASSERT_TRUE(app.Wait(1000, &code)) << "the program did not end";
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(window_seen) << "a window was shown";
  std::vector<std::string> calls = folder.WaitForStandinCalls("kelvlive", 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "\"" + folder.Path("kelvlive.exe") + "\" /silent");
  std::vector<std::string> log = folder.LogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Load Database"), 0) << "it went on to load";
  EXPECT_EQ(std::count(log.begin(), log.end(), "Examining drives"), 0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "*** Begin Session ***");
  EXPECT_EQ(log.back(), "*** End Session ***");
}

TEST(TarnexStartup, UnloadableDatabaseShowsTheMessageAndEndsAtOnce) {
  struct Case {
    const char* what;
    const char* content;  // null: no tarnex.cdb at all
  } cases[] = {{"missing", nullptr}, {"corrupt", "this is not a definitions file\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppFolder folder(false);
    if (c.content) WriteFile(folder.Path("tarnex.cdb"), c.content);
    harness::Process app = folder.Start();
    ASSERT_TRUE(app.ok());
    harness::MessageBoxAnswerer answer(app.pid(),
                                       [](const std::string&, const std::string&) { return IDOK; });
    DWORD code = 0;
    ASSERT_TRUE(app.Wait(30000, &code)) << "the program did not end";
    EXPECT_NE(code, 0u) << "a failed start ended as a success";
    std::vector<harness::MessageBoxAnswerer::Seen> seen = answer.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Tarnex 3.1");
    EXPECT_EQ(seen[0].text, "Unable to load the trojan database!");
    std::vector<std::string> log = folder.LogMessages();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Load Database"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Examining drives"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "*** End Session ***"), 0)
        << "the shutdown steps ran";
  }
}

// Stored settings into the dialog, edits through it, and back into the registry.
TEST(TarnexOptions, RoundTripThroughDialogAndRegistry) {
  AppFolder folder;
  for (int i = 0; i < 5; ++i)
    WriteValue(HKEY_CURRENT_USER, kOptionsKey, "ignore" + std::to_string(i),
               "entry" + std::to_string(i));
  WriteValue(HKEY_CURRENT_USER, kOptionsKey, "ignorecount", "5");
  WriteValue(HKEY_CURRENT_USER, kOptionsKey, "UseProxy", "1");  // no address: loads as off
  WriteValue(HKEY_CURRENT_USER, kOptionsKey, "K", "0x12C");     // 300
  WriteValue(HKEY_CURRENT_USER, kOptionsKey, "splash", "0");
  const std::string inet = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  std::string old_proxy;
  bool had_proxy = ReadValue(HKEY_CURRENT_USER, inet, "ProxyServer", &old_proxy);
  WriteValue(HKEY_CURRENT_USER, inet, "ProxyServer", "proxy.example:3128");

  harness::Process app = folder.Start();
  ASSERT_TRUE(app.ok());
  HWND main = WaitForMainWindow(app.pid());
  ASSERT_NE(main, nullptr);
  harness::MessageBoxAnswerer answer(app.pid(),
                                     [](const std::string&, const std::string&) { return IDOK; });
  HWND dlg = OpenOptions(app.pid(), main);
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(harness::IsChecked(Ctl(dlg, kIdOptSplash)));
  EXPECT_EQ(harness::GetText(Ctl(dlg, kIdOptK)), "300");
  EXPECT_FALSE(harness::IsChecked(Ctl(dlg, kIdOptUseProxy)));
  HWND list = Ctl(dlg, kIdOptIgnoreList);
  std::vector<std::string> five = {"entry0", "entry1", "entry2", "entry3", "entry4"};
  EXPECT_EQ(harness::ListBoxItems(list), five);

  // Control dependencies.
  harness::Click(Ctl(dlg, kIdOptLog));
  harness::Click(Ctl(dlg, kIdOptRestrict));
  harness::WaitFor([&] { return harness::IsChecked(Ctl(dlg, kIdOptRestrict)) ? nullptr : dlg; },
                   3000);
  EXPECT_FALSE(IsWindowEnabled(Ctl(dlg, kIdOptLogFile)));
  EXPECT_FALSE(IsWindowEnabled(Ctl(dlg, kIdOptLogBrowse)));
  EXPECT_FALSE(IsWindowEnabled(Ctl(dlg, kIdOptK)));
  harness::Click(Ctl(dlg, kIdOptLog));
  harness::Click(Ctl(dlg, kIdOptRestrict));
  harness::Click(Ctl(dlg, kIdOptUseProxy));
  harness::WaitFor([&] { return IsWindowEnabled(Ctl(dlg, kIdOptUseDefault)) ? dlg : nullptr; },
                   3000);
  EXPECT_TRUE(IsWindowEnabled(Ctl(dlg, kIdOptLogFile)));
  EXPECT_TRUE(IsWindowEnabled(Ctl(dlg, kIdOptK)));
  EXPECT_TRUE(IsWindowEnabled(Ctl(dlg, kIdOptUseDefault)));
  EXPECT_TRUE(IsWindowEnabled(Ctl(dlg, kIdOptAddress)));
  harness::Click(Ctl(dlg, kIdOptUseDefault));
  EXPECT_TRUE(WaitForText(Ctl(dlg, kIdOptAddress), "proxy.example"));
  EXPECT_EQ(harness::GetText(Ctl(dlg, kIdOptPort)), "3128");
  EXPECT_FALSE(IsWindowEnabled(Ctl(dlg, kIdOptAddress)));
  EXPECT_FALSE(IsWindowEnabled(Ctl(dlg, kIdOptPort)));

  // Ignore entries: remove three, refuse "*.*", add "*.TXT" as typed, edit one.
  for (int i = 0; i < 3; ++i) {
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    harness::Click(Ctl(dlg, kIdOptIgnoreRemove));
    harness::WaitFor(
        [&] { return harness::ListBoxItems(list).size() == size_t(4 - i) ? list : nullptr; }, 3000);
  }
  EXPECT_EQ(harness::ListBoxItems(list), (std::vector<std::string>{"entry0", "entry4"}));
  harness::Click(Ctl(dlg, kIdOptIgnoreAdd));
  HWND add = harness::WaitForTopWindow(app.pid(), TARNEX_FILETYPE_CLASS, "Add file type");
  ASSERT_NE(add, nullptr);
  harness::SetText(Ctl(add, kIdFileTypeText), "*.*");
  harness::Click(Ctl(add, IDOK));
  harness::WaitFor([&] { return answer.seen().empty() ? nullptr : add; }, 5000);
  ASSERT_EQ(answer.seen().size(), 1u);
  EXPECT_EQ(answer.seen()[0].text, "I think that would be rather silly, don't you?");
  harness::SetText(Ctl(add, kIdFileTypeText), "*.TXT");
  harness::Click(Ctl(add, IDOK));
  ASSERT_TRUE(WaitGone(add));
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  harness::Click(Ctl(dlg, kIdOptIgnoreEdit));
  HWND edit = harness::WaitForTopWindow(app.pid(), TARNEX_FILETYPE_CLASS, "Edit file type");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(harness::GetText(Ctl(edit, kIdFileTypeText)), "entry0");
  harness::SetText(Ctl(edit, kIdFileTypeText), "setup");
  harness::Click(Ctl(edit, IDOK));
  ASSERT_TRUE(WaitGone(edit));
  EXPECT_EQ(harness::ListBoxItems(list), (std::vector<std::string>{"setup", "entry4", "*.TXT"}));

  harness::Click(Ctl(dlg, kIdOptVexor));
  harness::Click(Ctl(dlg, kIdOptBackup));
  harness::Click(Ctl(dlg, kIdOptScanZips));
  harness::SetText(Ctl(dlg, kIdOptK), "700");
  harness::SetText(Ctl(dlg, kIdOptLogFile), folder.Path("other log.txt"));
  harness::Click(Ctl(dlg, IDOK));
  ASSERT_TRUE(WaitGone(dlg));
  harness::WaitFor(
      [] {
        return KeyExists(HKEY_CURRENT_USER, kOptionsKey) && OptionValue("proxyport") != "<missing>"
                   ? HWND(1)
                   : nullptr;
      },
      5000);

  EXPECT_EQ(OptionValue("ignorecount"), "3");
  EXPECT_EQ(OptionValue("ignore0"), "setup");
  EXPECT_EQ(OptionValue("ignore1"), "entry4");
  EXPECT_EQ(OptionValue("ignore2"), "*.TXT");
  EXPECT_EQ(OptionValue("ignore3"), "<missing>");
  EXPECT_EQ(OptionValue("ignore4"), "<missing>");
  struct Want {
    const char* name;
    const char* value;
  } wants[] = {{"splash", "0"},       {"floppychk", "0"},  {"updatechk", "0"},
               {"vexorstartup", "1"}, {"autoscan", "0"},   {"scanzips", "1"},
               {"scanstealth", "0"},  {"backup", "1"},     {"autoclean", "0"},
               {"log", "1"},          {"restrict", "1"},   {"K", "700"},
               {"UseProxy", "1"},     {"UseDefault", "1"}, {"proxyaddress", "proxy.example"},
               {"proxyport", "3128"}};
  for (const Want& w : wants) EXPECT_EQ(OptionValue(w.name), w.value) << w.name;
  EXPECT_EQ(OptionValue("filename"), folder.Path("other log.txt"));
  std::string run;
  EXPECT_TRUE(ReadValue(HKEY_LOCAL_MACHINE, kRunKey, "vexor", &run));
  EXPECT_EQ(run, folder.Path("vexor.exe"));

  // Turning the monitor off removes its start-up value.
  dlg = OpenOptions(app.pid(), main);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(harness::IsChecked(Ctl(dlg, kIdOptVexor)));
  harness::Click(Ctl(dlg, kIdOptVexor));
  harness::Click(Ctl(dlg, IDOK));
  ASSERT_TRUE(WaitGone(dlg));
  harness::WaitFor([] { return OptionValue("vexorstartup") == "0" ? HWND(1) : nullptr; }, 5000);
  EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kRunKey, "vexor", &run));

  EXPECT_EQ(CloseAndWait(app, main), 0u);
  if (had_proxy) {
    WriteValue(HKEY_CURRENT_USER, inet, "ProxyServer", old_proxy);
  } else {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, inet.c_str(), 0, KEY_WRITE, &k) == ERROR_SUCCESS) {
      RegDeleteValueA(k, "ProxyServer");
      RegCloseKey(k);
    }
  }
}

TEST(TarnexOptions, ResetOfWindowPlacementsAsksFirst) {
  AppFolder folder;
  harness::Process app = folder.Start();
  ASSERT_TRUE(app.ok());
  HWND main = WaitForMainWindow(app.pid());
  ASSERT_NE(main, nullptr);
  for (const char* name : {"readme", "scandlg", "vexorf", "tlist"})
    WriteValue(HKEY_CURRENT_USER, std::string(kTarnexKey) + "\\" + name, "Left", "10");
  for (int answer_id : {IDNO, IDYES}) {
    SCOPED_TRACE(answer_id == IDYES ? "yes" : "no");
    harness::MessageBoxAnswerer answer(
        app.pid(), [&](const std::string&, const std::string&) { return answer_id; });
    HWND dlg = OpenOptions(app.pid(), main);
    ASSERT_NE(dlg, nullptr);
    harness::Click(Ctl(dlg, kIdOptResetPlacements));
    harness::WaitFor([&] { return answer.seen().empty() ? nullptr : dlg; }, 5000);
    Sleep(300);
    ASSERT_EQ(answer.seen().size(), 1u);
    EXPECT_EQ(answer.seen()[0].caption, "Reset Saved Window Positions and Sizes");
    EXPECT_EQ(answer.seen()[0].text,
              "This action cannot cause any harm however it will take effect immediately, are "
              "you sure you want to do this?");
    for (const char* name : {"readme", "scandlg", "vexorf", "tlist"})
      EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, std::string(kTarnexKey) + "\\" + name),
                answer_id == IDNO)
          << name;
    harness::Click(Ctl(dlg, IDCANCEL));
    ASSERT_TRUE(WaitGone(dlg));
  }
  EXPECT_EQ(CloseAndWait(app, main), 0u);
}

// The main window's own commands and layout rules, and its place kept in the registry.
TEST(TarnexMainWindow, CommandsDrivesResizeAndPlacement) {
  AppFolder folder;
  WriteValue(HKEY_CURRENT_USER, kOptionsKey, "updatechk", "1");
  harness::Process app = folder.Start();
  ASSERT_TRUE(app.ok());
  HWND main = WaitForMainWindow(app.pid());
  ASSERT_NE(main, nullptr);

  // The updater starts at start-up (updatechk) and on Update, without argument; View log runs
  // notepad with the log file as one argument.
  std::vector<std::string> updater = folder.WaitForStandinCalls("kelvlive", 1);
  ASSERT_EQ(updater.size(), 1u) << "not started at start-up";
  PostCommand(main, kCmdUpdate);
  updater = folder.WaitForStandinCalls("kelvlive", 2);
  ASSERT_EQ(updater.size(), 2u);
  for (const std::string& call : updater)
    EXPECT_EQ(call, "\"" + folder.Path("kelvlive.exe") + "\"");
  PostCommand(main, kCmdViewLog);
  // It is the system's notepad, never the notepad.exe beside the program and in its current
  // folder.
  std::vector<std::string> notepad = folder.WaitForStandinCalls("notepad", 1);
  ASSERT_EQ(notepad.size(), 1u);
  EXPECT_EQ(notepad[0], "notepad \"" + folder.Path("logfile.txt") + "\"");
  EXPECT_EQ(folder.DecoyNotepadCalls(), std::vector<std::string>{});

  // The about box comes and goes with its Ok button.
  PostCommand(main, kCmdAbout);
  HWND about = harness::WaitForTopWindow(app.pid(), TARNEX_ABOUT_CLASS, nullptr);
  ASSERT_NE(about, nullptr);
  EXPECT_FALSE(IsWindowEnabled(main)) << "the about box is not modal";
  harness::Click(harness::FindControl(about, "Button", "Ok"));
  ASSERT_TRUE(WaitGone(about));
  EXPECT_NE(harness::WaitFor([&] { return IsWindowEnabled(main) ? main : nullptr; }, 3000),
            nullptr);

  // The status line's pop-up menu copies its text to the clipboard. A menu closes when its owner
  // loses activation, and a window of another test's process in this prefix can take it while the
  // menu is up: as a user would, activate the window and right-click again (three tries).
  HWND status = Ctl(main, kIdStatusText);
  RECT sr{};
  GetWindowRect(status, &sr);
  std::string copied;
  int menus_seen = 0;
  for (int attempt = 0; attempt < 3 && copied.empty(); ++attempt) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    SetForegroundWindow(main);
    harness::WaitFor([&] { return GetForegroundWindow() == main ? main : nullptr; }, 2000);
    PostMessageA(main, WM_CONTEXTMENU, WPARAM(status), MAKELPARAM(sr.left + 5, sr.top + 5));
    HWND menu = harness::WaitForTopWindow(app.pid(), "#32768", nullptr, 5000);
    if (!menu) continue;
    ++menus_seen;
    PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    harness::WaitFor(
        [&] {
          if (OpenClipboard(nullptr)) {
            if (HANDLE h = GetClipboardData(CF_TEXT)) {
              if (const char* p = static_cast<const char*>(GlobalLock(h))) {
                copied = p;
                GlobalUnlock(h);
              }
            }
            CloseClipboard();
          }
          return copied.empty() ? nullptr : main;
        },
        5000);
    if (copied.empty() && IsWindowVisible(menu)) {
      PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
      WaitGone(menu);
    }
  }
  ASSERT_GT(menus_seen, 0) << "no pop-up menu";
  EXPECT_EQ(copied, "Ready.");

  // The drive-type boxes check and clear the fixed drives; a click on a line toggles it.
  HWND list = Ctl(main, kIdDriveScanList);
  auto checked = [&](int i) { return SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0) == 1; };
  ASSERT_EQ(GetDriveTypeA("C:\\"), UINT(DRIVE_FIXED));
  harness::Click(Ctl(main, kIdScanNormal));
  EXPECT_NE(harness::WaitFor([&] { return checked(0) ? list : nullptr; }, 3000), nullptr);
  harness::Click(Ctl(main, kIdScanNormal));
  EXPECT_NE(harness::WaitFor([&] { return checked(0) ? nullptr : list; }, 3000), nullptr);
  auto height = int(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  ClickAt(list, 40, height / 2);
  EXPECT_NE(harness::WaitFor([&] { return checked(0) ? list : nullptr; }, 3000), nullptr);
  ClickAt(list, 40, height / 2);
  EXPECT_NE(harness::WaitFor([&] { return checked(0) ? nullptr : list; }, 3000), nullptr);

  // Never narrower than 414; the drive list follows the width, the group box follows the list.
  SetWindowPos(main, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  Sleep(300);
  RECT r{};
  GetWindowRect(main, &r);
  EXPECT_EQ(r.right - r.left, 414);
  EXPECT_EQ(r.bottom - r.top, 264 + 9 + 18 + 35);
  SetWindowPos(main, nullptr, 20, 30, 600, 420, SWP_NOZORDER);
  Sleep(300);
  RECT lr{}, gr{};
  GetWindowRect(list, &lr);
  GetWindowRect(Ctl(main, kIdScanNormal), &gr);
  EXPECT_EQ(lr.right - lr.left, 600 - 246);
  EXPECT_EQ(gr.left - lr.right, 10 + 10) << "group box not 10 pixels right of the list";

  EXPECT_EQ(CloseAndWait(app, main), 0u);
  const std::string key = std::string(kTarnexKey) + "\\tarnexform";
  std::string v;
  struct Want {
    const char* name;
    const char* value;
  } wants[] = {
      {"Left", "20"}, {"Top", "30"}, {"Width", "600"}, {"Height", "420"}, {"WindowState", "0"}};
  for (const Want& w : wants) {
    v = "<missing>";
    ReadValue(HKEY_CURRENT_USER, key, w.name, &v);
    EXPECT_EQ(v, w.value) << w.name;
  }

  // The next start comes back at the saved place.
  harness::Process again = folder.Start();
  HWND main2 = WaitForMainWindow(again.pid());
  ASSERT_NE(main2, nullptr);
  GetWindowRect(main2, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.right - r.left, 600);
  EXPECT_EQ(CloseAndWait(again, main2), 0u);
}

TEST(TarnexStartup, WithLoggingOffNoLogFileIsWritten) {
  AppFolder folder;
  WriteValue(HKEY_CURRENT_USER, kOptionsKey, "log", "0");
  harness::Process app = folder.Start();
  ASSERT_TRUE(app.ok());
  HWND main = WaitForMainWindow(app.pid());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(CloseAndWait(app, main), 0u);
  EXPECT_EQ(GetFileAttributesA(folder.Path("logfile.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// With arguments there is no splash and no drive list; "/x" shows no window at all.
TEST(TarnexStartup, SilentSwitchShowsNoWindowAndListsNoDrives) {
  AppFolder folder;
  harness::Process app = folder.Start("/x");
  ASSERT_TRUE(app.ok());
  // The command-line scan finds nothing: its one word to the user is the only window shown.
  harness::MessageBoxAnswerer answers(app.pid(),
                                      [](const std::string&, const std::string&) { return IDOK; });
  bool window_seen = false;
  DWORD code = 99;
  for (int i = 0; i < 400 && !app.Wait(0, &code); ++i) {
    HWND w = harness::FindTopWindow(app.pid(), nullptr, nullptr);
    char cls[64] = "";
    if (w) GetClassNameA(w, cls, sizeof cls);
    if (w && std::string(cls) != "#32770") window_seen = true;
    Sleep(50);
  }
  ASSERT_TRUE(app.Wait(1000, &code)) << "the program did not end";
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(window_seen) << "a window was shown";
  std::vector<harness::MessageBoxAnswerer::Seen> seen = answers.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "No trojans were detected.");
  std::vector<std::string> log = folder.LogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Load Database"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Examining drives"), 0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "*** End Session ***");
}

// The shell shows the program with its icon and version: an icon group "MAINICON" with both
// sizes, and a version block "3.1", build 3145.
TEST(TarnexResources, IconAndVersionBlock) {
  AppFolder folder;
  const std::string exe = folder.Path("tarnex.exe");
  HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << exe;
  HRSRC group = FindResourceA(module, "MAINICON", MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  ASSERT_NE(group, nullptr) << "no icon group MAINICON";
  const BYTE* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
  ASSERT_NE(dir, nullptr);
  const int count = dir[4] | dir[5] << 8;
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) sizes.push_back(dir[6 + 14 * i]);  // width of each entry
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
  HICON icon = static_cast<HICON>(
      LoadImageA(module, "MAINICON", IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(icon);
  FreeLibrary(module);

  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &handle);
  ASSERT_GT(size, 0u) << "no version block";
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 3145u);
  const struct {
    const char* name;
    std::string value;
  } strings[] = {
      {"FileVersion", "3.1"},
      {"ProductVersion", "3.1 build 3145"},
      {"OriginalFilename", "tarnex.exe"},
  };
  for (const auto& s : strings) {
    char* text = nullptr;
    const std::string query = std::string("\\StringFileInfo\\040904E4\\") + s.name;
    ASSERT_TRUE(VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &len))
        << s.name;
    EXPECT_EQ(std::string(text), s.value) << s.name;
  }
}
