// The launcher's rules that need no window: where the buttons are and which one is hit, where
// each button's text goes, how version key names compare, the "/ESD" switch and the setup paths.
#pragma once
#include <cstdint>
#include <string>

namespace cdstart {

struct ButtonPlace {
  int32_t x, y, width, height;
  int text_id;     // string-table id of the button's text
  int command_id;  // accelerator command that runs the same action
};

constexpr int kButtonCount = 4;
extern const ButtonPlace kButtons[kButtonCount];

// Index of the button under (px, py), -1 for none. Edges count as inside; on an overlap the
// last button wins.
int HitTest(const ButtonPlace* buttons, int count, int px, int py);

// The action of an accelerator command (0 to 3), -1 for any other command.
int ActionForCommand(int command_id);

struct TextRect {
  int32_t left, top, right, bottom;
};
// Where a button's text is drawn; pressed text sits one pixel further right and down.
TextRect ButtonTextRect(const ButtonPlace& b, bool pressed);

// Font height in logical units for a point size, at a fixed 96 dots per inch (negative: the
// character height, not the cell).
int FontHeightForPoints(int points);

struct Version {
  uint32_t major = 0, minor = 0;
};
// A version key name starts with a decimal digit and contains "."; major and minor are the
// leading digits before and after the first ".".
bool ParseVersionName(const std::string& name, Version* v);
bool VersionGreater(const Version& a, const Version& b);
// major * 65536 + minor, each part cut to 16 bits.
uint32_t PackVersion(const Version& v);
Version UnpackVersion(uint32_t packed);

// The switch "/ESD" anywhere in the command line, in any case.
bool HasEsdSwitch(const std::string& command_line);

// The folder part of the launcher's full path, without a trailing backslash.
std::string LauncherFolder(const std::string& module_path);
std::string SuiteSetupPath(const std::string& folder);
std::string AntivirusSetupPath(const std::string& folder, bool nt_platform);
// The command line that starts the suite setup: its path in quotes, so that a folder name with
// blanks can never be read as another program followed by arguments.
std::string QuotedCommand(const std::string& program);

}  // namespace cdstart
