// The launcher's window-free rules: hit test edges, text placement, font size, version names,
// the "/ESD" switch and the setup paths.
#include <string>

#include "gtest/gtest.h"
#include "launcher_rules.h"
#include "resource_ids.h"

using namespace cdstart;

// Both ends of a button count as inside: x 56 and 474 hit while 55 and 475 miss, and likewise y
// 193 and 216 against 192 and 217.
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
  // The count bounds the search, not the array: with 0 the point misses although both rectangles
  // cover it.
  EXPECT_EQ(HitTest(overlap, 0, 7, 7), -1);
  // Sums that would overflow 32 bits must not wrap into a hit.
  ButtonPlace huge[] = {{2147483000, 0, 2000, 10, 0, 0}};
  // Here x minus the left edge is -4294966000, which wraps to 1296 in 32 bits and would pass as
  // inside a width of 2000.
  EXPECT_EQ(HitTest(huge, 1, -2147483000, 5), -1);
  // The right edge, 2147485000, is past the 32-bit maximum. Wrapped, it would be -2147482296 and
  // this point, 600 in from the left, would miss.
  EXPECT_EQ(HitTest(huge, 1, 2147483600, 5), 0);
}

TEST(Buttons, EachCommandRunsItsOwnButtonsAction) {
  for (int i = 0; i < kButtonCount; ++i) {
    // A button's index doubles as its action number, so reordering kButtons also changes which
    // action a command maps to.
    EXPECT_EQ(ActionForCommand(kButtons[i].command_id), i) << i;
    // Buttons stack top to bottom without touching, so a click never lands on two.
    if (i > 0) EXPECT_GT(kButtons[i].y, kButtons[i - 1].y + kButtons[i - 1].height) << i;
    const ButtonPlace& b = kButtons[i];
    EXPECT_EQ(HitTest(kButtons, kButtonCount, b.x + b.width / 2, b.y + b.height / 2), i) << i;
  }
  for (int other : {0, 101, 105, 107, 120}) EXPECT_EQ(ActionForCommand(other), -1) << other;
}

// Left and top must shift by exactly one pixel. Right and bottom are only held within the button,
// so they may stay put and leave the pressed rectangle smaller.
TEST(ButtonText, StaysInTheButtonAndMovesOnePixelWhenPressed) {
  for (const ButtonPlace& b : kButtons) {
    TextRect up = ButtonTextRect(b, false);
    TextRect down = ButtonTextRect(b, true);
    EXPECT_GT(up.left, b.x);  // an indent clear of the button's left edge
    EXPECT_EQ(down.left, up.left + 1);
    EXPECT_EQ(down.top, up.top + 1);
    for (const TextRect& r : {up, down}) {
      EXPECT_GE(r.top, b.y);
      EXPECT_LE(r.right, b.x + b.width);
      EXPECT_LE(r.bottom, b.y + b.height);
      EXPECT_LT(r.left, r.right);
      EXPECT_LT(r.top, r.bottom);
    }
  }
}

// Points become pixels as points * 96 / 72, rounded to nearest and negated: 11 gives 14.67, so
// -15, and 10 gives 13.33, so -13. GDI reads a negative height as character height, without
// internal leading.
TEST(ButtonFont, HeightAtNinetySixDotsPerInch) {
  struct Case {
    int points, height;
  } cases[] = {{11, -15}, {12, -16}, {8, -11}, {10, -13}, {0, 0}, {72, -96}};
  for (const Case& c : cases) EXPECT_EQ(FontHeightForPoints(c.points), c.height) << c.points;
}

// A name needs a leading digit and a dot. Other text before the dot or after the minor digits is
// ignored, a missing minor is 0, and a major too large for 32 bits sticks at the maximum.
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
    // The odd starting values expose a part left unset: "6." must store minor 0, not leave 456.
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
  // The major part decides first, so minor 99 cannot lift 5 above 6.
  EXPECT_FALSE(VersionGreater({5, 99}, {6, 0}));
  EXPECT_EQ(PackVersion({6, 0}), 0x60000u);
  EXPECT_EQ(PackVersion({0x12345, 0x10002}), 0x23450002u);  // each part cut to 16 bits
  Version back = UnpackVersion(0x00070003u);
  EXPECT_EQ(back.major, 7u);
  EXPECT_EQ(back.minor, 3u);
}

// The switch is a plain substring, not a separate word, so "/ESDX" and "x/esd" count too.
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
  // The folder comes back without its trailing backslash, even for a drive root, because the setup
  // path functions add their own.
  EXPECT_EQ(LauncherFolder("D:\\cdstart.exe"), "D:");
  EXPECT_EQ(LauncherFolder("C:\\my disc\\sub\\cdstart.exe"), "C:\\my disc\\sub");
  EXPECT_EQ(LauncherFolder("cdstart.exe"), "");
  EXPECT_EQ(SuiteSetupPath("D:"), "D:\\KSV2000.EXE");
  EXPECT_EQ(AntivirusSetupPath("D:", false), "D:\\VMX\\9x\\SETUP.EXE");
  EXPECT_EQ(AntivirusSetupPath("C:\\a b", true), "C:\\a b\\VMX\\NT\\SETUP.EXE");
  // Unquoted, the blank would let CreateProcess try "C:\a.exe" first.
  EXPECT_EQ(QuotedCommand("C:\\a b\\KSV2000.EXE"), "\"C:\\a b\\KSV2000.EXE\"");
}
