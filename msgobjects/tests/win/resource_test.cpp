// ResourceModule: the texts and icons every part of the library asks for are in ZLRESEN.DLL, and
// texts longer than the first buffer come back whole.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "resource_module.h"
#include "test_support.h"

using namespace zltest;
using zlmsg::ResourceModule;

TEST(Resources, EnglishLibraryHoldsEveryIdTheLibraryLoads) {
  HMODULE self = LoadLibraryExA(LibraryPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(self, nullptr);
  {
    ResourceModule res(self, LibraryPath());
    ASSERT_NE(res.Instance(), HINSTANCE(self)) << "ZLRESEN.DLL beside the library is loaded";
    EXPECT_EQ(res.LibraryPath(), ProgramDir() + "ZLRESEN.DLL");
    for (UINT id : {15u, 28u, 29u, 30u, 31u, 32u, 33u, 34u, 35u, 36u, 37u, 73u, 1059u, 1060u,
                    1064u, 1065u, 2100u, 2101u, 2102u})
      EXPECT_FALSE(res.LoadText(id).empty()) << "string " << id;
    EXPECT_EQ(res.LoadText(2102), "High");
    EXPECT_EQ(res.LoadText(4), "") << "an absent id";
    for (UINT id : {104u, 103u, 4021u, 105u, 203u, 201u, 112u, 4022u, 110u, 109u, 111u, 106u}) {
      HICON icon = res.LoadIconResource(id);
      EXPECT_NE(icon, nullptr) << "icon " << id;
      ICONINFO info{};
      if (icon && GetIconInfo(icon, &info)) {
        BITMAP bm{};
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
  struct Case {
    UINT id;
    size_t length;
  } cases[] = {{1, 5}, {2, 1022}, {3, 1023}, {4, 1024}, {5, 3000}};
  for (const auto& c : cases) {
    std::string text = res.LoadText(c.id);
    EXPECT_EQ(text.size(), c.length) << "string " << c.id;
    EXPECT_EQ(text.find_first_not_of('a' + char(c.id)), std::string::npos) << "string " << c.id;
  }
  FreeLibrary(self);
}
