// The launcher's window-free rules: hit test edges, text placement, font size, version names,
// the "/ESD" switch and the setup paths.
#include <string>

#include "gtest/gtest.h"
#include "launcher_rules.h"
#include "resource_ids.h"

using namespace cdstart;

TEST(HitTest, EdgesGapsAndOverlaps) {
  struct Case {
    int x, y, want;
  } cases[] = {
      {56, 193, 0},   {474, 216, 0},  {265, 205, 0},  // corners inclusive, middle
      {55, 200, -1},  {475, 200, -1}, {100, 192, -1}, {100, 217, -1},  // one pixel outside
      {100, 220, -1},                                                  // between buttons 0 and 1
      {56, 227, 1},   {300, 283, 2},  {474, 319, 3},  {0, 0, -1},      {-5, 250, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HitTest(kButtons, kButtonCount, c.x, c.y), c.want) << "(" << c.x << "," << c.y << ")";

  // Overlapping rectangles: the last one in index order wins.
  ButtonPlace overlap[] = {{0, 0, 10, 10, 0, 0}, {5, 5, 10, 10, 0, 0}};
  EXPECT_EQ(HitTest(overlap, 2, 7, 7), 1);
  EXPECT_EQ(HitTest(overlap, 2, 2, 2), 0);
  EXPECT_EQ(HitTest(overlap, 0, 7, 7), -1);
  // Sums that would overflow 32 bits must not wrap into a hit.
  ButtonPlace huge[] = {{2147483000, 0, 2000, 10, 0, 0}};
  EXPECT_EQ(HitTest(huge, 1, -2147483000, 5), -1);
  EXPECT_EQ(HitTest(huge, 1, 2147483600, 5), 0);
}

TEST(Buttons, TableAndCommands) {
  const int ys[] = {193, 227, 260, 296};
  const int texts[] = {2, 3, 4, 5};
  const int commands[] = {102, 103, 104, 106};
  for (int i = 0; i < kButtonCount; ++i) {
    EXPECT_EQ(kButtons[i].x, 56);
    EXPECT_EQ(kButtons[i].y, ys[i]);
    EXPECT_EQ(kButtons[i].width, 418);
    EXPECT_EQ(kButtons[i].height, 23);
    EXPECT_EQ(kButtons[i].text_id, texts[i]);
    EXPECT_EQ(ActionForCommand(commands[i]), i);
  }
  for (int other : {0, 101, 105, 107, 120}) EXPECT_EQ(ActionForCommand(other), -1) << other;
}

TEST(ButtonText, RectangleShiftsWhenPressed) {
  TextRect up = ButtonTextRect(kButtons[1], false);
  TextRect down = ButtonTextRect(kButtons[1], true);
  EXPECT_EQ(up.left, 76);
  EXPECT_EQ(up.top, 227);
  EXPECT_EQ(up.right, 474);
  EXPECT_EQ(up.bottom, 250);
  EXPECT_EQ(down.left, 77);
  EXPECT_EQ(down.top, 228);
  EXPECT_EQ(down.right, 474);
  EXPECT_EQ(down.bottom, 250);
}

TEST(ButtonFont, HeightAtNinetySixDotsPerInch) {
  struct Case {
    int points, height;
  } cases[] = {{11, -15}, {12, -16}, {8, -11}, {10, -13}, {0, 0}, {72, -96}};
  for (const Case& c : cases) EXPECT_EQ(FontHeightForPoints(c.points), c.height) << c.points;
}

TEST(VersionNames, ParseCompareAndPack) {
  struct Case {
    const char* name;
    bool ok;
    uint32_t major, minor;
  } cases[] = {
      {"6.0", true, 6, 0},        {"5.5", true, 5, 5},     {"10.2.3", true, 10, 2},
      {"6.", true, 6, 0},         {"7.1beta", true, 7, 1}, {"6x.3", true, 6, 3},
      {"Settings", false, 0, 0},  {"6", false, 0, 0},      {".5", false, 0, 0},
      {"", false, 0, 0},          {"v6.0", false, 0, 0},   {"99999999999.1", true, 0xFFFFFFFFu, 1},
  };
  for (const Case& c : cases) {
    Version v{123, 456};
    EXPECT_EQ(ParseVersionName(c.name, &v), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(v.major, c.major) << c.name;
      EXPECT_EQ(v.minor, c.minor) << c.name;
    }
  }
  EXPECT_TRUE(VersionGreater({6, 0}, {5, 9}));
  EXPECT_TRUE(VersionGreater({6, 1}, {6, 0}));
  EXPECT_FALSE(VersionGreater({6, 0}, {6, 0}));
  EXPECT_FALSE(VersionGreater({5, 99}, {6, 0}));
  EXPECT_EQ(PackVersion({6, 0}), 0x60000u);
  EXPECT_EQ(PackVersion({0x12345, 0x10002}), 0x23450002u);  // each part cut to 16 bits
  Version back = UnpackVersion(0x00070003u);
  EXPECT_EQ(back.major, 7u);
  EXPECT_EQ(back.minor, 3u);
}

TEST(CommandLine, EsdSwitchAnywhereInAnyCase) {
  struct Case {
    const char* line;
    bool esd;
  } cases[] = {
      {"cdstart.exe /ESD", true},  {"\"D:\\cdstart.exe\" /esd", true}, {"x /Esd", true},
      {"x /ESDX", true},           {"x/esd", true},                    {"cdstart.exe", false},
      {"x ESD", false},            {"x -esd", false},                  {"x /ES D", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasEsdSwitch(c.line), c.esd) << c.line;
}

TEST(Paths, FolderAndSetups) {
  EXPECT_EQ(LauncherFolder("D:\\cdstart.exe"), "D:");
  EXPECT_EQ(LauncherFolder("C:\\my disc\\sub\\cdstart.exe"), "C:\\my disc\\sub");
  EXPECT_EQ(LauncherFolder("cdstart.exe"), "");
  EXPECT_EQ(SuiteSetupPath("D:"), "D:\\KSV2000.EXE");
  EXPECT_EQ(AntivirusSetupPath("D:", false), "D:\\VMX\\9x\\SETUP.EXE");
  EXPECT_EQ(AntivirusSetupPath("C:\\a b", true), "C:\\a b\\VMX\\NT\\SETUP.EXE");
  EXPECT_EQ(QuotedCommand("C:\\a b\\KSV2000.EXE"), "\"C:\\a b\\KSV2000.EXE\"");
}
