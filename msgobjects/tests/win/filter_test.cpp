// Filters made through COM filling a real list view in a real (hidden) window of a host of our
// own, which forwards display requests to the item's message and releases it when the item goes.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"
#include "zlmsg.h"

using namespace zltest;

namespace {

// Checks which message files each filter class puts in a list view, how it sets up columns and
// images, and how refreshing and single additions treat duplicate, expired, unreadable and
// vanished files. The fixture registers the library once, then gives a test its own folder, a
// hidden host window and a report list inside it. A test writes files, points a filter at the
// folder and reads the list back with list view messages; the list sends its display requests to
// HostProc, which finds the message through the item's lParam. An item owns one reference to its
// message, so teardown destroys the windows before it asks the library whether it can unload.
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lp);
    if (hdr->code == LVN_GETDISPINFOA) {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(lp);
      if (auto* m = reinterpret_cast<IMsgObject*>(info->item.lParam)) m->GetDispInfo(info);
      return 0;
    }
    if (hdr->code == LVN_DELETEITEM) {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(lp);
      if (auto* m = reinterpret_cast<IMsgObject*>(lv->lParam)) m->Release();
      return 0;
    }
    // Returning TRUE would suppress the per-item notifications, and the references held through
    // lParam would then never be released when the list is emptied in one call.
    if (hdr->code == LVN_DELETEALLITEMS) return FALSE;  // one LVN_DELETEITEM per item, please
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

class Filters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(Regsvr32(LibraryPath(), false), 0); }
  static void TearDownTestSuite() { Regsvr32(LibraryPath(), true); }

  void SetUp() override {
    // CoInitialize may return S_FALSE when COM is already up on this thread; that counts as
    // success and still needs the CoUninitialize in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ZlmsgTestHost";
    // From the second test on this fails because the class already exists. The result is ignored,
    // since the first registration lasts as long as the process.
    RegisterClassA(&wc);
    host_ = CreateWindowExA(0, "ZlmsgTestHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 400,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(host_, nullptr) << "needs a display";
    // The list is a child of the host, so its WM_NOTIFY messages arrive in HostProc. Report style
    // is what gives it columns and subitems.
    list_ = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 600, 300, host_,
                            nullptr, wc.hInstance, nullptr);
    ASSERT_NE(list_, nullptr);
    // The 12 is room reserved, not a count: the image list starts empty and grows by 4 when full,
    // so the pictures counted later were added by the filter. The list view owns the image list
    // and destroys it with itself, as it lacks the shared-image-list style.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 12, 4);
    SendMessageA(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  }

  void TearDown() override {
    if (host_) DestroyWindow(host_);  // the list's items go, and with them their references
    for (IMsgFilter* f : filters_) f->Release();
    filters_.clear();
    // GetModuleHandle takes no reference and gives null when the library is not loaded, in which
    // case there is nothing to ask. This has to come before CoFreeUnusedLibraries, which may
    // unload the library.
    if (HMODULE m = GetModuleHandleA("zlmsg.dll")) {
      auto can_unload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
          reinterpret_cast<void*>(GetProcAddress(m, "DllCanUnloadNow")));
      EXPECT_EQ(can_unload(), S_OK) << "every message and filter was released";
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // The returned pointer is borrowed: its one reference sits in filters_ and is released in
  // TearDown. A test that releases a filter itself must also take it out of filters_, or it would
  // be released twice.
  IMsgFilter* Make(const GUID& clsid) {
    IMsgFilter* f = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMsgFilter,
                               reinterpret_cast<void**>(&f)),
              S_OK);
    if (f) filters_.push_back(f);
    return f;
  }

  // A filter over the test folder with its columns and images set up (which refreshes once).
  IMsgFilter* Ready(const GUID& clsid) {
    IMsgFilter* f = Make(clsid);
    // The folder comes first because the refresh brought about by the set-up calls fills the list
    // from it; tests count items right after Ready without calling Refresh.
    EXPECT_EQ(f->SetFolder(dir_.path().c_str()), S_OK);
    EXPECT_EQ(f->InitColumns(list_), S_OK);
    EXPECT_EQ(f->InitImages(list_), S_OK);
    return f;
  }

  int Count() const { return int(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0)); }

  // Asks for the cell as the list would show it, so for a callback item the text comes from the
  // message at this moment. The buffer starts empty, so an unanswered request gives "".
  std::string Text(int item, int sub) const {
    char buf[256] = "";
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = sizeof buf;
    SendMessageA(list_, LVM_GETITEMTEXTA, WPARAM(item), reinterpret_cast<LPARAM>(&it));
    return buf;
  }

  std::vector<std::string> Subjects() const {
    std::vector<std::string> out;
    for (int i = 0; i < Count(); ++i) out.push_back(Text(i, 0));
    return out;
  }

  // The fields take plain pointers, which need to last only until WriteMessage returns. A failed
  // ASSERT here leaves this helper only; the calling test goes on.
  void Write(const std::string& name, const char* id, const char* subject, const char* expiry = "",
             const char* delete_after = "") {
    MessageFields fields;
    fields.id = id;
    fields.subject = subject;
    fields.expiration = expiry;
    fields.delete_after = delete_after;
    ASSERT_TRUE(WriteMessage(dir_ / name, fields));
  }

  TempDir dir_{"filters"};
  HWND host_ = nullptr;
  HWND list_ = nullptr;
  std::vector<IMsgFilter*> filters_;
};

TEST_F(Filters, EachRuleListsItsMessages) {
  Write("20000101000000000.ZLTIP", "1", "tip");
  Write("20000102000000000.ZLUPD", "2", "update");
  Write("20000103000000000.ZLXYZ", "3", "other kind");
  Write("20000104000000000.ZLTIP", "4", "hidden");
  // This file has a matching extension and is kept out by its hidden attribute alone. The .TXT
  // file below fails by its extension, and folder.ZLTIP matches by name but is a directory.
  SetFileAttributesA((dir_ / "20000104000000000.ZLTIP").c_str(), FILE_ATTRIBUTE_HIDDEN);
  Write("20000105000000000.TXT", "5", "not a message name");
  CreateDirectoryA((dir_ / "folder.ZLTIP").c_str(), nullptr);
  // Expected subjects are written in sorted order because the result is sorted before the
  // comparison; the order of the items is not under test here.
  struct Case {
    const GUID* id;
    std::vector<std::string> subjects;
  } cases[] = {
      {&CLSID_WhatsNewFilter, {"other kind", "tip", "update"}},
      {&CLSID_UnreadFilter, {"other kind", "tip", "update"}},  // new files are unread
      {&CLSID_TipsFilter, {"tip"}},
      {&CLSID_SupportFilter, {}},
      {&CLSID_UpgradeFilter, {}},
      {&CLSID_UpdateFilter, {"update"}},
  };
  for (const auto& c : cases) {
    // Empties the list of the previous filter's items, which also releases their messages through
    // HostProc, so that what is read next comes from this filter alone.
    SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
    IMsgFilter* f = Ready(*c.id);
    std::vector<std::string> got = Subjects();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.subjects);
    // The filter was the last one pushed, so pop_back removes exactly the pointer just released.
    // The items of the last case outlive their filter until the host is destroyed.
    f->Release();
    filters_.pop_back();
  }
  RemoveDirectoryA((dir_ / "folder.ZLTIP").c_str());
}

TEST_F(Filters, ColumnsImagesAndCellsThroughTheHost) {
  Write("20000101000000000.ZLTIP", "1", "first");
  IMsgFilter* f = Ready(CLSID_WhatsNewFilter);
  EXPECT_EQ(f->InitColumns(list_), S_OK) << "a second call changes nothing";
  HWND header = reinterpret_cast<HWND>(SendMessageA(list_, LVM_GETHEADER, 0, 0));
  EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 5);
  // Only the justification and bitmap-on-right bits of fmt are compared, through the mask 0x1003:
  // 0x9000 becomes 0x1000, a left-aligned column with its picture on the right, and 0x8002 becomes
  // 2, a centred one.
  struct Col {
    int fmt;
    int width;
    const char* text;
  } want[5] = {{0x9000, 0, "Subject"},
               {0x8002, 21, ""},
               {0x8002, 21, ""},
               {0x8002, 21, ""},
               {0x9000, 0, "Received"}};
  // The date column as wide as a date needs, the subject the rest of the list less room for a
  // vertical scroll bar: together they never reach past the list.
  RECT client;
  GetClientRect(list_, &client);
  // The date width depends on font and locale, so it is taken from the list and checked against
  // the date text further down. The subject gets the rest: with a client width of 600, a scroll
  // bar of 17 and a date column of 120, that is 600 - 17 - 63 - 120 = 400.
  want[4].width = int(SendMessageA(list_, LVM_GETCOLUMNWIDTH, 4, 0));
  want[0].width = int(client.right) - GetSystemMetrics(SM_CXVSCROLL) - 3 * 21 - want[4].width;
  for (int i = 0; i < 5; ++i) {
    char text[64] = "";
    LVCOLUMNA col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.pszText = text;
    col.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessageA(list_, LVM_GETCOLUMNA, WPARAM(i), reinterpret_cast<LPARAM>(&col)));
    EXPECT_EQ(col.fmt & (LVCFMT_JUSTIFYMASK | LVCFMT_BITMAP_ON_RIGHT), want[i].fmt & 0x1003) << i;
    EXPECT_EQ(col.cx, want[i].width) << i;
    EXPECT_STREQ(text, want[i].text) << i;
  }
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(list_, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  // The twelve pictures at their places, and the one of a file that cannot be read.
  EXPECT_EQ(ImageList_GetImageCount(images), 13);
  EXPECT_EQ(f->InitImages(list_), S_OK);
  EXPECT_EQ(ImageList_GetImageCount(images), 13) << "filled once";
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Text(0, 0), "first");
  std::string date = Text(0, 4);
  EXPECT_NE(date, "") << "the date column is served by the message";
  // LVM_GETSTRINGWIDTH measures the bare text without the padding a cell adds, hence the 12 on
  // top.
  EXPECT_GE(
      want[4].width,
      SendMessageA(list_, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(date.c_str())) + 12)
      << "the date \"" << date << "\" fits its column";
  // The subject cell's picture comes with its text, as the list asks when it draws the item.
  char text[64] = "";
  LVITEMA item{};
  // Text and image are asked for together because a message fills in the picture of the subject
  // cell only as part of a text request.
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = 0;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  ASSERT_TRUE(SendMessageA(list_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.iImage, 0) << "the unread picture";
  EXPECT_EQ(f->InitColumns(nullptr), E_INVALIDARG);
  // A handle that is not null but names no window is refused in the same way as a null one.
  EXPECT_EQ(f->InitImages(HWND(0x1234)), E_INVALIDARG);
  EXPECT_EQ(f->Refresh(nullptr), E_INVALIDARG);
}

TEST_F(Filters, DuplicatesAreListedOnce) {
  Write("20000101000000000.ZLTIP", "7", "one");
  Write("20000102000000000.ZLTIP", "7", "same id");
  IMsgFilter* f = Ready(CLSID_TipsFilter);
  EXPECT_EQ(Count(), 1);
  // Which of the two files is met first is left open, so the test works it out from the listed
  // subject. If "one" is listed, other is the file of 2 January and mine that of 1 January.
  std::string listed = Subjects()[0];
  std::string other = listed == "one" ? "20000102000000000.ZLTIP" : "20000101000000000.ZLTIP";
  EXPECT_EQ(f->AddMessage(list_, (dir_ / other).c_str()), S_FALSE) << "same identifier";
  std::string mine = listed == "one" ? "20000101000000000.ZLTIP" : "20000102000000000.ZLTIP";
  EXPECT_EQ(f->AddMessage(list_, (dir_ / mine).c_str()), S_FALSE) << "same file";
  EXPECT_EQ(f->Refresh(list_), S_OK);
  EXPECT_EQ(Count(), 1) << "a held message keeps its duplicate out";
  Write("20000103000000000.ZLTIP", "8", "added");
  EXPECT_EQ(f->AddMessage(list_, (dir_ / "20000103000000000.ZLTIP").c_str()), S_OK);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Text(0, 0), "added") << "new items go to the top";
  EXPECT_EQ(f->AddMessage(list_, nullptr), E_INVALIDARG);
  EXPECT_EQ(f->AddMessage(list_, ""), E_INVALIDARG);
}

TEST_F(Filters, ExpiredMessagesAreDeletedByRefreshOnly) {
  Write("20000101000000000.ZLTIP", "1", "expired", "20000630000000000", "10");
  // DeleteFile fails on a read-only file, so the refresh has to clear this attribute before it can
  // delete.
  SetFileAttributesA((dir_ / "20000101000000000.ZLTIP").c_str(), FILE_ATTRIBUTE_READONLY);
  // Make and not Ready: Ready would refresh at once and delete the expired file before AddMessage
  // could be tried.
  IMsgFilter* f = Make(CLSID_TipsFilter);
  ASSERT_EQ(f->SetFolder(dir_.path().c_str()), S_OK);
  Write("20000102000000000.ZLTIP", "2", "expired too", "20000630000000000", "10");
  EXPECT_EQ(f->AddMessage(list_, (dir_ / "20000102000000000.ZLTIP").c_str()), S_FALSE);
  EXPECT_NE(GetFileAttributesA((dir_ / "20000102000000000.ZLTIP").c_str()), INVALID_FILE_ATTRIBUTES)
      << "AddMessage leaves the file";
  EXPECT_EQ(f->Refresh(list_), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(GetFileAttributesA((dir_ / "20000101000000000.ZLTIP").c_str()), INVALID_FILE_ATTRIBUTES)
      << "deleted even though read-only";
  EXPECT_EQ(GetFileAttributesA((dir_ / "20000102000000000.ZLTIP").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Filters, RefreshDropsItemsWhoseFilesWentAndShowsUnreadableFiles) {
  Write("20000101000000000.ZLTIP", "1", "stays");
  Write("20000102000000000.ZLTIP", "2", "goes");
  ASSERT_TRUE(WriteBytes(dir_ / "20000103000000000.ZLTIP", {'n', 'o', 'p', 'e'}));
  IMsgFilter* f = Ready(CLSID_WhatsNewFilter);
  std::vector<std::string> got = Subjects();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"20000103000000000.ZLTIP", "goes", "stays"}))
      << "an unreadable file shows its name";
  // An unreadable file gives no identifier to compare, yet adding its path again still reports
  // that nothing was added.
  EXPECT_EQ(f->AddMessage(list_, (dir_ / "20000103000000000.ZLTIP").c_str()), S_FALSE);
  ASSERT_TRUE(DeleteFileA((dir_ / "20000102000000000.ZLTIP").c_str()));
  EXPECT_EQ(f->Refresh(list_), S_OK);
  got = Subjects();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"20000103000000000.ZLTIP", "stays"}));
  // A folder that is gone: the list is only pruned.
  IMsgFilter* g = Make(CLSID_WhatsNewFilter);
  EXPECT_EQ(g->SetFolder((dir_ / "gone").c_str()), MSG_E_NOFOLDER);
  // The second filter finds no folder to read, but it still looks through the items the first one
  // put in the list. Both of their files exist, so both stay.
  EXPECT_EQ(g->Refresh(list_), S_OK);
  EXPECT_EQ(Count(), 2);
}

TEST_F(Filters, RefreshReadsEachFileAsALoadByItsPathWould) {
  Write("20000101000000000.ZLTIP", "1", "plain");
  Write("20000102000000000\xE9t\xE9.ZLTIP", "2", "accented name");  // a code-page name
  ASSERT_TRUE(WriteBytes(dir_ / "20000103000000000.ZLTIP", {}));       // empty: no message
  Write("20000104000000000.ZLTIP", "4", "locked");
  // Held open without sharing: the refresh cannot read it, as a load by its path cannot.
  HANDLE lock = CreateFileA((dir_ / "20000104000000000.ZLTIP").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Ready(CLSID_WhatsNewFilter);
  std::vector<std::string> got = Subjects();
  std::sort(got.begin(), got.end());
  // What cannot be read shows by its file name.
  EXPECT_EQ(got, (std::vector<std::string>{"20000103000000000.ZLTIP", "20000104000000000.ZLTIP",
                                           "accented name", "plain"}));
  CloseHandle(lock);
  // The locked file's message loads once it can be read.
  got = Subjects();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"20000103000000000.ZLTIP", "accented name", "locked",
                                           "plain"}));
}

}  // namespace
