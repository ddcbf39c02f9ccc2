// Footer links through the interface: the link list, the link menu, and what opening a link
// starts, against a stand-in program that records its arguments.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"
#include "ui_driver.h"
#include "zlmsg.h"

using namespace zltest;

namespace {

// Checks how a message lists its footer links and what opening one of them starts, by registering
// a recorder program as the handler and comparing the arguments it logs. Message writes a file
// with the wanted links and opens it, LinkItems fills a throwaway list to get the link pointers,
// OpenLink or ShowLinkMenu acts on them, and WaitFor reads and removes the log. The registry is
// shared by the whole machine or user, so a test changes it through SavedValue objects that
// restore it at scope end. The log is shared by the steps of one test, so a start has to be
// collected with WaitFor before the next is judged.
const char kAppPaths[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zlmsgrec.exe";

// A registry value set for one test and put back afterwards (deleted when it did not exist).
class SavedValue {
 public:
  // The old state is read here, before Set can change anything, so an object must be made before
  // the key is touched by other means. The null name means the key's default value.
  SavedValue(HKEY root, std::string key) : root_(root), key_(std::move(key)) {
    old_ = ReadString(root_, key_, nullptr);
    existed_ = KeyExists(root_, key_);
  }
  void Set(const std::string& value) {
    HKEY k;
    // Creates the missing keys along the path as well. REG_SZ data has to include the terminating
    // null, hence the size plus one.
    if (RegCreateKeyA(root_, key_.c_str(), &k) == ERROR_SUCCESS) {
      RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     DWORD(value.size() + 1));
      RegCloseKey(k);
    }
  }
  ~SavedValue() {
    // RegDeleteKey removes one key, and only when it has no subkeys. Parent keys that Set created
    // on the way remain, which is why some tests below remove their own types afterwards.
    if (!existed_)
      RegDeleteKeyA(root_, key_.c_str());
    else if (old_ != "<missing>")
      Set(old_);
  }

 private:
  HKEY root_;
  std::string key_, old_;
  bool existed_ = false;
};

class Links : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(Regsvr32(LibraryPath(), false), 0); }
  static void TearDownTestSuite() { Regsvr32(LibraryPath(), true); }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // A copy of the recorder of our own, so its log is this test's alone.
    recorder_ = dir_ / "zlmsgrec.exe";
    ASSERT_TRUE(CopyFileA((ProgramDir() + "zlmsg_recorder.exe").c_str(), recorder_.c_str(), FALSE));
    // The recorder writes its log beside itself, under its own file name with .log added.
    log_ = recorder_ + ".log";
    // STATIC is a system window class, so no class of our own has to be registered for a plain
    // owner window.
    host_ = CreateWindowExA(0, "STATIC", "links", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    if (host_) DestroyWindow(host_);
    // The messages go before CoUninitialize, after which their library may no longer be loaded.
    for (IMsgObject* m : made_) m->Release();
    CoUninitialize();
    WaitFor(false);  // let a started recorder finish before the folder goes
  }

  IMsgObject* Message(std::vector<std::pair<int, std::string>> links,
                      std::vector<std::string> urls = {}) {
    // Titles are the given names; URLs the given ones or the default example addresses.
    zlmsg::TreeKey t;
    zlmsg::SetDottedString(t, "MSGHEADER.SUBJECT", "links");
    int n = 1;
    for (size_t i = 0; i < links.size(); ++i) {
      // The number in the path counts links in the order given, while SEQUENCE holds the position
      // asked for. {{2, "two"}, {1, "one"}} writes CONTENT.1 with sequence 2 and CONTENT.2 with
      // sequence 1, so file order and list order differ.
      std::string p = "CONTLIST.CONTENT." + std::to_string(n++) + ".";
      zlmsg::SetDottedString(t, p + "CONTNAME", "link");
      zlmsg::SetDottedString(t, p + "CONTUSAGE", "FOOTER URL");
      zlmsg::SetDottedString(t, p + "SEQUENCE", std::to_string(links[i].first));
      zlmsg::SetDottedString(t, p + "EXTINFOOBJ.URL",
                             i < urls.size() ? urls[i] : "http://example.com/" + links[i].second);
      zlmsg::SetDottedString(t, p + "DISPLAYTITLE", links[i].second);
    }
    // The count of messages made so far ends the name, which keeps the files of one test apart.
    std::string path = dir_ / ("2000010100000000" + std::to_string(made_.size()) + ".ZLTIP");
    EXPECT_TRUE(WriteBytes(path, zlmsg::WriteBinary(t)));
    IMsgObject* m = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MsgObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMsgObject,
                               reinterpret_cast<void**>(&m)),
              S_OK);
    made_.push_back(m);
    EXPECT_EQ(m->Open(path.c_str(), FALSE), S_OK);
    return m;
  }

  // The links of a message as FillLinkList gives them, in list order.
  std::vector<std::pair<std::string, zlmsg::MsgLink*>> LinkItems(IMsgObject* m, HRESULT want = S_OK) {
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 200, 100, host_,
                                nullptr, nullptr, nullptr);
    // A report list shows no rows without a column; the width is the only property that matters
    // here.
    LVCOLUMNA col{};
    col.mask = LVCF_WIDTH;
    col.cx = 100;
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    // On S_FALSE the list stays empty and the result is an empty vector.
    EXPECT_EQ(m->FillLinkList(list), want);
    std::vector<std::pair<std::string, zlmsg::MsgLink*>> out;
    int count = int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[128] = "";
      LVITEMA it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = i;
      it.pszText = text;
      it.cchTextMax = sizeof text;
      SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
      // The pointers are used after this list is destroyed. They stay valid because they belong to
      // the message, which made_ keeps alive until TearDown.
      out.emplace_back(text, reinterpret_cast<zlmsg::MsgLink*>(it.lParam));
    }
    DestroyWindow(list);
    return out;
  }

  // Waits for the recorder's log (or, with want false, for a moment in which none may appear)
  // and returns its lines.
  std::vector<std::string> WaitFor(bool want) {
    // With pauses of 50 ms this waits up to 10 seconds for an expected log, but only half a second
    // to see that none appears. A log that turns up ends either wait at once.
    for (int i = 0; i < (want ? 200 : 10); ++i) {
      std::vector<uint8_t> bytes = ReadBytes(log_);
      if (!bytes.empty()) {
        Sleep(50);  // the recorder writes its lines at once; read them whole
        bytes = ReadBytes(log_);
        std::vector<std::string> lines;
        std::string line;
        // A line counts only once its newline is met and carriage returns are dropped, so
        // "argc=0\r\n" gives the single line "argc=0".
        for (uint8_t b : bytes) {
          if (b == '\n') {
            lines.push_back(line);
            line.clear();
          } else if (b != '\r') {
            line += char(b);
          }
        }
        // Removing the log lets the next wait see only what was started after this one.
        DeleteFileA(log_.c_str());
        return lines;
      }
      Sleep(50);
    }
    return {};
  }

  TempDir dir_{"links"};
  std::string recorder_, log_;
  HWND host_ = nullptr;
  // Holds one reference to each message, released in TearDown.
  std::vector<IMsgObject*> made_;
};

TEST_F(Links, ListHoldsNonEmptySlotsInSequenceOrder) {
  // The links are given out of order and with a gap: sequence 7 becomes the third row, and the
  // unused positions 3 to 6 leave no empty rows.
  IMsgObject* m = Message({{2, "two"}, {1, "one"}, {7, "seven"}});
  auto items = LinkItems(m);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].first, "one");
  EXPECT_EQ(items[1].first, "two");
  EXPECT_EQ(items[2].first, "seven");
  EXPECT_EQ(m->FillLinkList(nullptr), E_INVALIDARG);
  IMsgObject* none = Message({});
  EXPECT_TRUE(LinkItems(none, S_FALSE).empty());
  EXPECT_EQ(m->OpenLink(nullptr, nullptr), E_INVALIDARG);
  // The pointer is a good link of m, so the refusal shows that a message accepts only links of its
  // own.
  EXPECT_EQ(none->OpenLink(nullptr, items[0].second), E_INVALIDARG) << "another message's link";
}

TEST_F(Links, ProgramsStartOnlyWhenRegisteredByName) {
  SavedValue app(HKEY_LOCAL_MACHINE, kAppPaths);
  IMsgObject* m = Message({{1, "registered"}, {2, "path from the file"}, {3, "unregistered"}},
                          {"zlmsgrec.exe", recorder_, "zlmsgnone.exe"});
  auto items = LinkItems(m);
  ASSERT_EQ(items.size(), 3u);
  // The same link is opened before and after registration, so the App Paths entry is the only
  // difference between S_FALSE and S_OK.
  EXPECT_EQ(m->OpenLink(host_, items[0].second), S_FALSE) << "not registered yet";
  app.Set(recorder_);
  EXPECT_EQ(m->OpenLink(host_, items[0].second), S_OK);
  std::vector<std::string> got = WaitFor(true);
  EXPECT_EQ(got, (std::vector<std::string>{"argc=0"}));
  // This link names the very program that is registered, but by its full path. It is refused
  // because only a bare name looked up in the registry may choose a program.
  EXPECT_EQ(m->OpenLink(host_, items[1].second), S_FALSE) << "a program path from the file";
  EXPECT_EQ(m->OpenLink(host_, items[2].second), S_FALSE);
  EXPECT_TRUE(WaitFor(false).empty()) << "nothing else was started";
}

TEST_F(Links, ARegisteredProgramThatCannotStartIsReported) {
  SavedValue app(HKEY_LOCAL_MACHINE, kAppPaths);
  std::string broken = dir_ / "broken.exe";
  // The registered file exists but is plain text, so the lookup succeeds and the start itself
  // fails.
  ASSERT_TRUE(WriteBytes(broken, {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm'}));
  app.Set(broken);
  IMsgObject* m = Message({{1, "broken"}}, {"zlmsgrec.exe"});
  auto items = LinkItems(m);
  ASSERT_EQ(items.size(), 1u);
  // Has to exist before OpenLink, because the message box is modal and the call would not return
  // until something answers it.
  harness::MessageBoxAnswerer answer(GetCurrentProcessId(),
                                     [](const std::string&, const std::string&) { return IDOK; });
  EXPECT_EQ(m->OpenLink(host_, items[0].second), S_FALSE);
  auto seen = answer.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Message Link");
  EXPECT_EQ(seen[0].text, "The program this link names could not be started.");
  EXPECT_TRUE(WaitFor(false).empty());
}

TEST_F(Links, WebAddressReachesTheBrowserAsOneArgument) {
  SavedValue handler(HKEY_CLASSES_ROOT, "http\\shell\\open\\command");
  handler.Set("\"" + recorder_ + "\" \"%1\"");
  // Blanks become %20 and quotes %22, while & stays. An unescaped quote would close the quotes
  // around %1 in the command and split the address into several arguments.
  IMsgObject* m = Message({{1, "web"}}, {"http://example.com/a b?x=\"1\" & calc.exe&y=2"});
  auto items = LinkItems(m);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(m->OpenLink(host_, items[0].second), S_OK);
  EXPECT_EQ(WaitFor(true),
            (std::vector<std::string>{"argc=1", "http://example.com/a%20b?x=%221%22%20&%20calc.exe&y=2"}));
}

TEST_F(Links, WithoutAWorkingHandlerTheWebBrowserIsStartedDirectly) {
  // The keys are listed from the innermost outwards because a key with subkeys cannot be deleted.
  // The command key itself is removed by the browser object, which is destroyed earlier.
  struct RemoveType {
    ~RemoveType() {
      for (const char* k : {"zlmsgtest.htm\\shell\\open", "zlmsgtest.htm\\shell", "zlmsgtest.htm"})
        RegDeleteKeyA(HKEY_CLASSES_ROOT, k);
    }
  } remove_type;  // runs after the saved values below are put back
  SavedValue handler(HKEY_CLASSES_ROOT, "http\\shell\\open\\command");
  // The registered handler names a program that does not exist, so the address can only arrive
  // through the command of the .htm type set up below.
  handler.Set("\"C:\\no such folder\\none.exe\" \"%1\"");
  SavedValue htm(HKEY_CLASSES_ROOT, ".htm");
  htm.Set("zlmsgtest.htm");
  SavedValue browser(HKEY_CLASSES_ROOT, "zlmsgtest.htm\\shell\\open\\command");
  // The address appears twice in this command, but it is expected once: -nohome is kept, the
  // address follows as its own argument, and -url=%1 does not come through.
  browser.Set("\"" + recorder_ + "\" -nohome \"%1\" -url=%1");
  IMsgObject* m = Message({{1, "web"}}, {"http://example.com/?q=\"a b\"&c=<d>"});
  auto items = LinkItems(m);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(m->OpenLink(host_, items[0].second), S_OK);
  EXPECT_EQ(WaitFor(true), (std::vector<std::string>{"argc=2", "-nohome",
                                                     "http://example.com/?q=%22a%20b%22&c=%3Cd%3E"}));
}

TEST_F(Links, DocumentsThatRunCodeAreNotOpened) {
  // The file really exists, so a refusal cannot be put down to a missing target.
  ASSERT_TRUE(WriteBytes(dir_ / "evil.bat", {'@', 'r', 'e', 'm'}));
  IMsgObject* m = Message({{1, "script"}}, {dir_ / "evil.bat"});
  auto items = LinkItems(m);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(m->OpenLink(host_, items[0].second), S_FALSE);
}

// Every form of link text through OpenLink, with stand-in handlers that record what is started:
// the recorder is the program registered for web and mail addresses and for a document type of
// our own, and every file a link names that runs code would start it too (the batch files call
// it; a type whose command hands the file to a script host runs a copy named like one). What
// runs code never starts, whatever the quotes, blanks, dots or escapes around it.
TEST_F(Links, EveryFormOfALinkStartsOnlyWhatItMay) {
  struct RemoveTypes {
    ~RemoveTypes() {
      for (const char* t : {"zlmsgtest.doc", "zlmsgtest.run"})
        for (const char* sub : {"\\shell\\open\\command", "\\shell\\open", "\\shell", ""})
          RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(t) + sub).c_str());
    }
  } remove_types;  // runs after the saved values below are put back
  const std::string rec = "\"" + recorder_ + "\"";
  SavedValue http(HKEY_CLASSES_ROOT, "http\\shell\\open\\command");
  http.Set(rec + " \"%1\"");
  SavedValue mailto(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command");
  mailto.Set(rec + " \"%1\"");
  // An association takes two steps: the extension key names a type, and the type's open command
  // names the program.
  SavedValue doc(HKEY_CLASSES_ROOT, ".zldoc"),
      doc_open(HKEY_CLASSES_ROOT, "zlmsgtest.doc\\shell\\open\\command");
  doc.Set("zlmsgtest.doc");
  doc_open.Set(rec + " open \"%1\"");
  // A copy called wscript.exe logs to wscript.exe.log and not to log_, so WaitFor never sees it;
  // the last check of the test reads that log directly.
  const std::string host = dir_ / "wscript.exe";
  ASSERT_TRUE(CopyFileA((ProgramDir() + "zlmsg_recorder.exe").c_str(), host.c_str(), FALSE));
  SavedValue run(HKEY_CLASSES_ROOT, ".zlrun"),
      run_open(HKEY_CLASSES_ROOT, "zlmsgtest.run\\shell\\open\\command");
  run.Set("zlmsgtest.run");
  run_open.Set("\"" + host + "\" \"%1\"");
  // If a batch file did run, %0 would put its own name in the shared log, where a later WaitFor
  // would find it.
  const std::string batch = "@" + rec + " batch-ran %0\r\n";
  for (const char* name : {"evil.bat", "evil.txt.bat"})
    ASSERT_TRUE(WriteBytes(dir_ / name, std::vector<uint8_t>(batch.begin(), batch.end())));
  for (const char* name : {"x.zlrun", "read me.zldoc"}) ASSERT_TRUE(WriteBytes(dir_ / name, {'x'}));
  std::string url_dir = dir_.path();  // as a file: address, C:/users/.../
  for (char& c : url_dir)
    if (c == '\\') c = '/';
  // The blank in the name tests quoting: the path has to reach the recorder as one argument.
  const std::string doc_path = dir_ / "read me.zldoc";
  using Lines = std::vector<std::string>;
  // An empty started list means nothing may run. In the file: addresses %2E decodes to a dot,
  // making evil.txt.bat, and %22 to a quote after evil.bat, so judging the undecoded text would
  // miss the real extension. A web address ending in .exe is allowed because it goes to the
  // browser, not to the program starter.
  struct Case {
    std::string url;
    HRESULT want;
    Lines started;
  } cases[] = {
      {dir_ / "evil.bat", S_FALSE, {}},
      {"\"" + (dir_ / "evil.bat") + "\"", S_FALSE, {}},
      {(dir_ / "evil.bat") + "\"", S_FALSE, {}},
      {(dir_ / "evil.bat") + " . .", S_FALSE, {}},
      {"file:///" + url_dir + "evil.txt%2Ebat", S_FALSE, {}},
      {"file:///" + url_dir + "evil.bat%22", S_FALSE, {}},
      {dir_ / "x.zlrun", S_FALSE, {}},
      {"\"" + (dir_ / "x.zlrun") + "\"", S_FALSE, {}},
      {"javascript:alert(1)", S_FALSE, {}},
      {doc_path, S_OK, {"argc=2", "open", doc_path}},
      {"\"" + doc_path + "\"", S_OK, {"argc=2", "open", doc_path}},
      {"file:///" + url_dir + "read%20me.zldoc", S_OK, {"argc=2", "open", doc_path}},
      {"mailto:support@example.com", S_OK, {"argc=1", "mailto:support@example.com"}},
      {"mailto:help@example.org", S_OK, {"argc=1", "mailto:help@example.org"}},
      {"www.example.com", S_OK, {"argc=1", "http://www.example.com"}},
      {"http://example.com/setup.exe", S_OK, {"argc=1", "http://example.com/setup.exe"}},
  };
  for (const auto& c : cases) {
    IMsgObject* m = Message({{1, "link"}}, {c.url});
    auto items = LinkItems(m);
    ASSERT_EQ(items.size(), 1u) << c.url;
    EXPECT_EQ(m->OpenLink(host_, items[0].second), c.want) << c.url;
    // Refused links are also waited for, half a second each, so that a wrong start is reported
    // with its own link and not with the next one.
    EXPECT_EQ(WaitFor(!c.started.empty()), c.started) << c.url;
  }
  Sleep(1000);  // a batch file started late would still show
  EXPECT_TRUE(WaitFor(false).empty());
  EXPECT_TRUE(ReadBytes(host + ".log").empty()) << "the script host ran";
}

// The link menu: a timer that fires inside the menu's loop plays the user.
UINT g_menu_keys[4];
void CALLBACK PressKeys(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  // Stopping the timer first makes it fire once. The keys are posted, so the menu's own message
  // loop picks them up after this callback returns.
  KillTimer(hwnd, id);
  for (UINT key : g_menu_keys) {
    if (!key) break;
    PostMessageA(hwnd, WM_KEYDOWN, key, 0);
  }
}

TEST_F(Links, MenuDismissedOpensNothingAndAChoiceOpensThatLink) {
  SavedValue handler(HKEY_CLASSES_ROOT, "http\\shell\\open\\command");
  handler.Set("\"" + recorder_ + "\" \"%1\"");
  IMsgObject* m = Message({{2, "second"}, {1, "first"}});
  ShowWindow(host_, SW_SHOW);
  POINT at{10, 10};
  g_menu_keys[0] = VK_ESCAPE;
  g_menu_keys[1] = 0;
  // The timer has to be set before the call, since ShowLinkMenu does not return until the menu
  // closes. The 300 ms leave the menu time to open.
  SetTimer(host_, 1, 300, PressKeys);
  EXPECT_EQ(m->ShowLinkMenu(host_, &at, 0), S_FALSE);
  EXPECT_TRUE(WaitFor(false).empty());
  // The first Down selects the top entry and the second Down the one below it. The menu follows
  // the sequence, not the file order, so that entry is "second".
  g_menu_keys[0] = VK_DOWN;
  g_menu_keys[1] = VK_DOWN;
  g_menu_keys[2] = VK_RETURN;
  g_menu_keys[3] = 0;
  SetTimer(host_, 1, 300, PressKeys);
  EXPECT_EQ(m->ShowLinkMenu(host_, &at, 0), S_OK);
  EXPECT_EQ(WaitFor(true), (std::vector<std::string>{"argc=1", "http://example.com/second"}));
}

}  // namespace
