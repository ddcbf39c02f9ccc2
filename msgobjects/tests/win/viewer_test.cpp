// zlmsgview.exe driven like a user: each tab's list, a sort by subject, the preview, with a
// screenshot of every tab and of the preview.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "test_support.h"
#include "ui_driver.h"

using namespace zltest;

namespace {

std::string Shot(const std::string& name) {
  const char* prefix = std::getenv("SUITE_PREFIX");
  return harness::ArtifactDir() + "/zlmsgview." + name + "." + (prefix ? prefix : "x") + ".png";
}

HWND WaitForTitle(HWND main, const std::string& want) {
  return harness::WaitFor([&] { return harness::GetText(main) == want ? main : nullptr; }, 10000);
}

void Key(HWND control, UINT key) {
  PostMessageA(control, WM_KEYDOWN, key, 0);
  PostMessageA(control, WM_KEYUP, key, 0xC0000000);
}

TEST(Viewer, TabsListsSortAndPreview) {
  ASSERT_EQ(Regsvr32(LibraryPath(), false), 0);
  TempDir dir("viewer");
  auto write = [&](const char* name, const char* id, const char* subject, const char* body,
                   const char* expiry = "", const char* delete_after = "") {
    MessageFields fields;
    fields.id = id;
    fields.subject = subject;
    fields.body = body;
    fields.expiration = expiry;
    fields.delete_after = delete_after;
    fields.links = {{1, "Read more"}};
    ASSERT_TRUE(WriteMessage(dir / name, fields));
  };
  write("20000101000000000.ZLTIP", "1", "Beta tip", "The second tip.");
  write("20000102000000000.ZLTIP", "2", "Alpha tip", "The first tip,\r\nin two lines.");
  write("20000103000000000.ZLPRD", "3", "Support notice", "Support.");
  write("20000104000000000.ZLUPG", "4", "Upgrade offer", "Upgrade.");
  write("20000105000000000.ZLUPD", "5", "Update ready", "Update.");
  write("20000106000000000.ZLNEW", "6", "General news", "News.");
  write("20000107000000000.ZLTIP", "7", "Long expired", "Gone.", "20000630000000000", "1");
  write("20000108000000000.ZLTIP", "1", "Same id as Beta", "Duplicate.");

  harness::Process app = harness::Process::Start("\"" + ProgramDir() + "zlmsgview.exe\" \"" +
                                                 dir.path().substr(0, dir.path().size() - 1) + "\"");
  ASSERT_TRUE(app.ok());
  HWND main = harness::WaitForTopWindow(app.pid(), "ZlmsgView", "Message Viewer");
  ASSERT_NE(main, nullptr);
  HWND tabs = harness::FindControl(main, "SysTabControl32", nullptr);
  HWND list = harness::FindControl(main, "SysListView32", nullptr);
  HWND preview = harness::FindControl(main, "Edit", nullptr);
  ASSERT_TRUE(tabs && list && preview);
  struct Tab {
    const char* name;
    int count;
  } expected[6] = {{"What's New", 6}, {"Unread Messages", 6}, {"Tips and Tricks", 2},
                   {"Service and Support", 1}, {"Product Upgrades", 1}, {"Product Updates", 1}};
  for (int i = 0; i < 6; ++i) {
    if (i > 0) Key(tabs, VK_RIGHT);
    std::string title = std::string("Message Viewer - ") + expected[i].name + " (" +
                        std::to_string(expected[i].count) + ")";
    EXPECT_NE(WaitForTitle(main, title), nullptr) << "title: " << harness::GetText(main);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), expected[i].count) << expected[i].name;
    Sleep(200);  // let the list paint before the picture is taken
    EXPECT_TRUE(harness::SaveScreenshot(Shot("tab" + std::to_string(i)), main));
  }
  EXPECT_EQ(GetFileAttributesA((dir / "20000107000000000.ZLTIP").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the expired message was deleted by the first refresh";

  // Back to Tips and Tricks, sort by subject with a click on its column header, select the top.
  Key(tabs, VK_LEFT);
  Key(tabs, VK_LEFT);
  Key(tabs, VK_LEFT);
  ASSERT_NE(WaitForTitle(main, "Message Viewer - Tips and Tricks (2)"), nullptr);
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  PostMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
  PostMessageA(header, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
  Sleep(300);
  Key(list, VK_HOME);
  HWND shown = harness::WaitFor(
      [&] { return harness::GetText(preview).empty() ? nullptr : preview; }, 10000);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(harness::GetText(preview),
            "Alpha tip\r\n\r\nThe first tip, in two lines.\r\n\r\n\r\nRead more\r\n\r\n"
            "http://example.com/Read more\r\n");
  Sleep(200);
  EXPECT_TRUE(harness::SaveScreenshot(Shot("preview"), main));

  PostMessageA(main, WM_CLOSE, 0, 0);
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(10000, &code));
  EXPECT_EQ(code, 0u);
  Regsvr32(LibraryPath(), true);
}

// A list view of another process asked for what takes a pointer: the structure and its text
// buffer live in that process for the duration of one request.
class RemoteList {
 public:
  RemoteList(HWND list, DWORD pid)
      : list_(list),
        process_(
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)) {
    if (process_)
      remote_ =
          static_cast<char*>(VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  }
  ~RemoteList() {
    if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  bool ok() const { return remote_ != nullptr; }

  // Text and picture of a cell, as the list shows them.
  std::string Text(int item, int sub) {
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = remote_ + 1024;
    it.cchTextMax = 1024;
    Put(it);
    SendMessageA(list_, LVM_GETITEMTEXTA, WPARAM(item), reinterpret_cast<LPARAM>(remote_));
    return String(remote_ + 1024);
  }
  int Image(int item) {
    // The messages give their pictures with their texts, so the text is asked for too.
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.iItem = item;
    it.pszText = remote_ + 1024;
    it.cchTextMax = 1024;
    Put(it);
    SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote_));
    ReadProcessMemory(process_, remote_, &it, sizeof it, nullptr);
    return it.iImage;
  }
  // Width in pixels of a text in the list's font.
  int StringWidth(const std::string& text) {
    WriteProcessMemory(process_, remote_ + 1024, text.c_str(), text.size() + 1, nullptr);
    return int(
        SendMessageA(list_, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(remote_ + 1024)));
  }

 private:
  void Put(const LVITEMA& it) { WriteProcessMemory(process_, remote_, &it, sizeof it, nullptr); }
  std::string String(const char* at) {
    char buf[1024] = "";
    ReadProcessMemory(process_, at, buf, sizeof buf - 1, nullptr);
    return buf;
  }

  HWND list_;
  HANDLE process_;
  char* remote_ = nullptr;
};

// The list as a user sees it: every column within the list (no horizontal scroll bar), the
// received date whole, a file that cannot be read shown by its name with the picture that says
// so, and a file whose name holds no date without a made-up time.
TEST(Viewer, ColumnsFitAndEveryFileShowsWhatItCan) {
  ASSERT_EQ(Regsvr32(LibraryPath(), false), 0);
  TempDir dir("viewcols");
  const std::string unreadable = "20261201120000000.ZLTIP", undated = "readme.ZLTIP";
  MessageFields fields;
  fields.subject = "Dated message";
  ASSERT_TRUE(WriteMessage(dir / "20261201120000000.ZLPRD", fields));
  fields.id = "18";
  fields.subject = "Undated message";
  ASSERT_TRUE(WriteMessage(dir / undated, fields));
  ASSERT_TRUE(WriteBytes(dir / unreadable, {'n', 'o', 'p', 'e'}));
  harness::Process app =
      harness::Process::Start("\"" + ProgramDir() + "zlmsgview.exe\" \"" +
                              dir.path().substr(0, dir.path().size() - 1) + "\"");
  ASSERT_TRUE(app.ok());
  HWND main = harness::WaitForTopWindow(app.pid(), "ZlmsgView", "Message Viewer");
  ASSERT_NE(main, nullptr);
  HWND list = harness::FindControl(main, "SysListView32", nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(WaitForTitle(main, "Message Viewer - What's New (3)"), nullptr)
      << harness::GetText(main);
  Sleep(300);
  EXPECT_TRUE(harness::SaveScreenshot(Shot("columns"), main));
  RemoteList remote(list, app.pid());
  ASSERT_TRUE(remote.ok());

  RECT client{};
  GetClientRect(list, &client);
  int total = 0;
  for (int c = 0; c < 5; ++c) total += int(SendMessageA(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
  EXPECT_LE(total, client.right - client.left) << "the columns reach past the list";
  EXPECT_EQ(GetWindowLongA(list, GWL_STYLE) & WS_HSCROLL, 0) << "a horizontal scroll bar";
  int date_width = int(SendMessageA(list, LVM_GETCOLUMNWIDTH, 4, 0));
  bool seen_unreadable = false, seen_undated = false, seen_dated = false;
  for (int i = 0; i < 3; ++i) {
    std::string subject = remote.Text(i, 0), date = remote.Text(i, 4);
    if (subject == unreadable) {
      seen_unreadable = true;
      EXPECT_EQ(remote.Image(i), 12) << "the cannot-be-read picture";
    } else if (subject == "Undated message") {
      seen_undated = true;
      EXPECT_EQ(date, "") << "no date in the file name";
    } else if (subject == "Dated message") {
      seen_dated = true;
      ASSERT_FALSE(date.empty());
      // The cell's text inset takes a few pixels on each side.
      EXPECT_GE(date_width, remote.StringWidth(date) + 12) << "the date \"" << date << "\" is cut";
    }
  }
  EXPECT_TRUE(seen_unreadable && seen_undated && seen_dated)
      << remote.Text(0, 0) << " | " << remote.Text(1, 0) << " | " << remote.Text(2, 0);

  PostMessageA(main, WM_CLOSE, 0, 0);
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(10000, &code));
  Regsvr32(LibraryPath(), true);
}

}  // namespace
