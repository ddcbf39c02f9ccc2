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

}  // namespace
