// ResourceModule: the texts and icons every part of the library asks for are in ZLRESEN.DLL, and
// texts longer than the first buffer come back whole.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "resource_ids.h"
#include "resource_module.h"
#include "test_support.h"

using namespace zltest;
using zlmsg::ResourceModule;

TEST(Resources, EnglishLibraryHoldsEveryIdTheLibraryLoads) {
  // Mapping the library as a data file gives access to its resources without running its entry
  // point.
  HMODULE self = LoadLibraryExA(LibraryPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(self, nullptr);
  {
    // The inner block ends the life of res before FreeLibrary releases the handle it was built
    // from.
    ResourceModule res(self, LibraryPath());
    ASSERT_NE(res.Instance(), HINSTANCE(self)) << "ZLRESEN.DLL beside the library is loaded";
    EXPECT_EQ(res.LibraryPath(), ProgramDir() + "ZLRESEN.DLL");
    for (UINT id : {IDS_LINK_CAPTION, IDS_FILTER_WHATS_NEW, IDS_FILTER_TIPS, IDS_FILTER_SUPPORT,
                    IDS_FILTER_UPGRADES, IDS_FILTER_UPDATES, IDS_FILTER_UNREAD, IDS_ABOUT_TIPS,
                    IDS_ABOUT_SUPPORT, IDS_ABOUT_UPGRADES, IDS_ABOUT_UPDATES, IDS_LINK_NOT_STARTED,
                    IDS_COLUMN_SUBJECT, IDS_COLUMN_RECEIVED, IDS_LABEL_PRIORITY, IDS_LABEL_DATE,
                    IDS_PRIORITY_LOW, IDS_PRIORITY_NORMAL, IDS_PRIORITY_HIGH})
      EXPECT_FALSE(res.LoadText(id).empty()) << "string " << id;
    EXPECT_EQ(res.LoadText(IDS_PRIORITY_HIGH), "High");
    // An id with no string must give an empty text, which is why the loop above can take an empty
    // result as a missing string.
    EXPECT_EQ(res.LoadText(4), "") << "an absent id";
    for (UINT id : {IDI_UNREAD, IDI_READ, IDI_HAS_LINKS, IDI_READ_ONLY, IDI_PRIORITY_HIGH,
                    IDI_PRIORITY_LOW, IDI_BLANK, IDI_HEADER_LINKS, IDI_HEADER_READ_ONLY,
                    IDI_HEADER_PRIORITY, IDI_ATTACHMENT, IDI_DOCUMENT}) {
      HICON icon = res.LoadIconResource(id);
      EXPECT_NE(icon, nullptr) << "icon " << id;
      ICONINFO info{};
      // GetIconInfo hands out new copies of the icon's bitmaps, so both are deleted here, apart
      // from the icon itself.
      if (icon && GetIconInfo(icon, &info)) {
        BITMAP bm{};
        // A monochrome icon has no colour bitmap. Its mask then stacks two images, doubling the
        // height but not the width, so only the width is compared.
        GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXICON)) << "default size, icon " << id;
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
      }
      if (icon) DestroyIcon(icon);
    }
  }
  FreeLibrary(self);
}

TEST(Resources, WithoutALanguageLibraryTheModuleServesAndLongTextsStayWhole) {
  // A module of test strings standing in for a library whose folder has no ZLRESEN.DLL.
  std::string strings = ProgramDir() + "zlmsg_strings.dll";
  HMODULE self = LoadLibraryExA(strings.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(self, nullptr) << strings;
  TempDir empty("nores");
  ResourceModule res(self, empty / "zlmsg.dll");
  EXPECT_EQ(res.Instance(), HINSTANCE(self));
  // The middle lengths straddle 1023, the most characters a 1024-byte buffer holds beside its
  // terminator: 1022 leaves room, 1023 fills it exactly and 1024 no longer fits.
  struct Case {
    UINT id;
    size_t length;
  } cases[] = {{1, 5}, {2, 1022}, {3, 1023}, {4, 1024}, {5, 3000}};
  for (const auto& c : cases) {
    std::string text = res.LoadText(c.id);
    EXPECT_EQ(text.size(), c.length) << "string " << c.id;
    // Each string repeats one letter chosen by its id, 'b' for 1 up to 'f' for 5, so a stray
    // character from regrowing a buffer shows even when the length is right.
    EXPECT_EQ(text.find_first_not_of('a' + char(c.id)), std::string::npos) << "string " << c.id;
  }
  FreeLibrary(self);
}
