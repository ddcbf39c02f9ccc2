/*
 * Plain calculations and string rules without any window or registry call, so they depend on their
 * arguments and the button table alone. The position of a button in the table is also its action
 * number, which ties HitTest and ActionForCommand together. Version names are parsed to two
 * numbers, compared as numbers, and packed into one 32-bit value when they have to be returned as
 * a single result.
 */
#include "launcher_rules.h"

#include <cctype>

#include "resource_ids.h"

namespace cdstart {

const ButtonPlace kButtons[kButtonCount] = {
    {56, 193, 418, 23, IDS_BUTTON_SUITE, IDC_INSTALL_SUITE},
    {56, 227, 418, 23, IDS_BUTTON_ANTIVIRUS, IDC_INSTALL_ANTIVIRUS},
    {56, 260, 418, 23, IDS_BUTTON_BROWSE, IDC_BROWSE_CD},
    {56, 296, 418, 23, IDS_BUTTON_EXIT, IDC_EXIT},
};

// With the first table entry, (56, 216) still hits because 193 + 23 = 216 is inside, while (56,
// 220) lies in the gap and gives -1.
int HitTest(const ButtonPlace* buttons, int count, int px, int py) {
  int hit = -1;
  for (int i = 0; i < count; ++i) {
    const ButtonPlace& b = buttons[i];
    // 64-bit sums: a far-off point or a huge rectangle must not wrap around.
    if (int64_t{b.x} <= px && px <= int64_t{b.x} + b.width && int64_t{b.y} <= py &&
        py <= int64_t{b.y} + b.height) {
      hit = i;
    }
  }
  return hit;
}

// These numbers must follow the order of kButtons, since a click passes the button's index where a
// key passes this result.
int ActionForCommand(int command_id) {
  switch (command_id) {
    case IDC_INSTALL_SUITE: return 0;
    case IDC_INSTALL_ANTIVIRUS: return 1;
    case IDC_BROWSE_CD: return 2;
    case IDC_EXIT: return 3;
    default: return -1;
  }
}

// Pressing moves only the left and top edges: the first button's text goes from (76, 193, 474,
// 216) to (77, 194, 474, 216).
TextRect ButtonTextRect(const ButtonPlace& b, bool pressed) {
  TextRect r{b.x + 20, b.y, b.x + b.width, b.y + b.height};
  if (pressed) {
    r.left = b.x + 21;
    r.top = b.y + 1;
  }
  return r;
}

int FontHeightForPoints(int points) {
  // Rounded to the nearest as the system's MulDiv does: 11 points -> 15 pixels.
  int64_t n = int64_t{points} * 96;
  // Half of 72 is added before dividing: 11 * 96 = 1056, and 1092 / 72 gives 15. Negative values
  // are mirrored, because integer division cuts towards zero.
  int64_t h = n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72);
  return -static_cast<int>(h);
}

namespace {
// Leading decimal digits as a number; saturates instead of overflowing on absurd names.
uint32_t LeadingNumber(const std::string& s, size_t pos) {
  // Capped at 32 bits after each digit, so the next n * 10 + 9 always fits in 64 bits. No digit at
  // pos gives 0.
  uint64_t n = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    n = n * 10 + unsigned(s[pos] - '0');
    if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
    ++pos;
  }
  return static_cast<uint32_t>(n);
}
}  // namespace

bool ParseVersionName(const std::string& name, Version* v) {
  // "6.12b" gives 6 and 12, "6." gives 6 and 0, and "v6.1" is refused; on refusal *v is left as it
  // was.
  if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  size_t dot = name.find('.');
  if (dot == std::string::npos) return false;
  v->major = LeadingNumber(name, 0);
  v->minor = LeadingNumber(name, dot + 1);
  return true;
}

bool VersionGreater(const Version& a, const Version& b) {
  // Compared as numbers, so 6.10 is greater than 6.9.
  return a.major != b.major ? a.major > b.major : a.minor > b.minor;
}

// 6.5 packs to 6 * 65536 + 5 = 393221; a part above 65535 loses its upper bits, so 70000 becomes
// 4464.
uint32_t PackVersion(const Version& v) { return (v.major & 0xFFFFu) << 16 | (v.minor & 0xFFFFu); }

Version UnpackVersion(uint32_t packed) {
  Version v;
  v.major = packed >> 16;
  v.minor = packed & 0xFFFFu;
  return v;
}

bool HasEsdSwitch(const std::string& command_line) {
  std::string upper = command_line;
  // toupper is undefined for negative values, which a plain char above 127 can be; hence the cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("/ESD") != std::string::npos;
}

// "D:\CD\MENU.EXE" gives "D:\CD"; a path without a backslash gives an empty string.
std::string LauncherFolder(const std::string& module_path) {
  size_t slash = module_path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : module_path.substr(0, slash);
}

std::string SuiteSetupPath(const std::string& folder) { return folder + "\\KSV2000.EXE"; }

std::string AntivirusSetupPath(const std::string& folder, bool nt_platform) {
  return folder + "\\VMX\\" + (nt_platform ? "NT" : "9x") + "\\SETUP.EXE";
}

std::string QuotedCommand(const std::string& program) { return "\"" + program + "\""; }

}  // namespace cdstart
