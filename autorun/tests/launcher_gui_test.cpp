// cdstart.exe driven from outside as a user would, from a prepared disc folder with stand-ins of
// the two setups: the window, the buttons in their three states under a real mouse, the
// accelerators, the question and information boxes, the antivirus version in the registry, the
// NT refusals, the "/ESD" shortcut, the single instance, and what the stand-ins were started with.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "antivirus_keys.h"
#include "gtest/gtest.h"
#include "launcher_rules.h"
#include "ui_driver.h"

using namespace cdstart;

namespace {

const char kTitle[] = "Willkommen bei Fendral";
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kQuestion[] =
    "Es wird empfohlen, da\xDF Sie Virmex installieren, bevor Sie mit der Installation von Fendral "
    "fortfahren.\n\nVirmex jetzt installieren?";
const char kNotNt[] =
    "Die zusammen mit Fendral ausgelieferte Version von Virmex unterst\xFCtzt nicht Windows NT.";
const char kNotAdmin[] =
    "Sie verf\xFCgen nicht \xFC"
    "ber die entsprechenden Rechte, die f\xFCr die Installation von Fendral erforderlich sind. "
    "Melden Sie sich als Administrator an, um die Installation vollst\xE4ndig auszuf\xFChren.";
const char kRestartHint[] =
    "Starten Sie Ihren Rechner nach der Installation von Virmex neu, und installieren Sie Fendral, "
    "indem Sie auf Ihrem Desktop auf das Symbol \"Fendral-Installation starten\" klicken.";

bool NtPrefix() {
  const char* p = std::getenv("SUITE_PREFIX");
  return p && std::string(p) == "nt";
}
std::string PrefixName() { return NtPrefix() ? "nt" : "win98"; }

std::string BinDir() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.find_last_of("\\/") + 1);
}

std::string TempDir() {
  char tmp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, tmp);
  return tmp;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void DeleteTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        DeleteTree(dir + "\\" + name);
      else
        DeleteFileA((dir + "\\" + name).c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

void SetString(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD(value.size() + 1));
  RegCloseKey(k);
}

bool ReadString(HKEY root, const std::string& key, const char* name, std::string* value) {
  char buf[1024] = "";
  DWORD size = sizeof buf - 1;
  if (SHGetValueA(root, key.c_str(), name, nullptr, buf, &size) != ERROR_SUCCESS) return false;
  *value = buf;
  return true;
}

// The antivirus product as the registry shows it: an installed-application value (or none) and
// version subkeys.
void InstallAntivirus(const char* value, const std::vector<std::string>& versions) {
  ForgetAntivirus();
  if (value) SetString(HKEY_LOCAL_MACHINE, kAntivirusApps, value, "C:\\Programme\\Virmex");
  for (const std::string& v : versions) {
    HKEY k = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kAntivirusVersions) + "\\" + v).c_str(), 0,
                    nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    RegCloseKey(k);
  }
}

// One start record of a stand-in: its process id and the command line it was given.
struct Call {
  DWORD pid;
  std::string command_line;
};

// A disc folder: the launcher, the suite setup and both antivirus setups as stand-ins. The folder
// name has blanks, and a decoy program sits where an unquoted command line would find one.
class Disc {
 public:
  // launcher: the built program to put on the disc as cdstart.exe.
  explicit Disc(const char* launcher = "cdstart.exe") {
    static int counter = 0;
    std::string stem = "cdd" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(++counter);
    dir_ = TempDir() + stem + " product disc " + PrefixName();
    decoy_ = TempDir() + stem + ".exe";
    CreateDirectoryA(dir_.c_str(), nullptr);
    CreateDirectoryA((dir_ + "\\VMX").c_str(), nullptr);
    CreateDirectoryA((dir_ + "\\VMX\\9x").c_str(), nullptr);
    CreateDirectoryA((dir_ + "\\VMX\\NT").c_str(), nullptr);
    std::string bin = BinDir(), standin = bin + "cdstart_standin.exe";
    CopyFileA((bin + launcher).c_str(), Path("cdstart.exe").c_str(), FALSE);
    for (const char* setup : {"KSV2000.EXE", "VMX\\9x\\SETUP.EXE", "VMX\\NT\\SETUP.EXE"})
      CopyFileA(standin.c_str(), Path(setup).c_str(), FALSE);
    CopyFileA(standin.c_str(), decoy_.c_str(), FALSE);
  }
  ~Disc() {
    // A setup started last may still be ending with the folder as its current one.
    for (int i = 0; i < 100; ++i) {
      DeleteTree(dir_);
      if (GetFileAttributesA(dir_.c_str()) == INVALID_FILE_ATTRIBUTES) break;
      Sleep(50);
    }
    DeleteFileA(decoy_.c_str());
    DeleteFileA((decoy_.substr(0, decoy_.size() - 4) + ".cmdline").c_str());
  }
  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& rel) const { return dir_ + "\\" + rel; }

  harness::Process Start(const std::string& args = "") const {
    std::string cmd = "\"" + Path("cdstart.exe") + "\"";
    if (!args.empty()) cmd += " " + args;
    return harness::Process::Start(cmd, dir_);
  }

  // The start records of the stand-in at rel ("KSV2000.EXE"), or of the decoy.
  std::vector<Call> Calls(const std::string& rel) const { return Parse(Record(Path(rel))); }
  std::vector<Call> DecoyCalls() const { return Parse(Record(decoy_)); }
  std::vector<Call> WaitForCalls(const std::string& rel, size_t count) const {
    std::vector<Call> calls;
    for (int i = 0; i < 200 && (calls = Calls(rel)).size() < count; ++i) Sleep(50);
    return calls;
  }

 private:
  static std::string Record(const std::string& exe) {
    return ReadFile(exe.substr(0, exe.size() - 4) + ".cmdline");
  }
  static std::vector<Call> Parse(const std::string& text) {
    std::vector<Call> calls;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      size_t bar = line.find('|');
      if (bar == std::string::npos) continue;
      calls.push_back({DWORD(std::strtoul(line.c_str(), nullptr, 10)), line.substr(bar + 1)});
    }
    return calls;
  }
  std::string dir_, decoy_;
};

HWND WaitForLauncher(DWORD pid) {
  HWND w = harness::WaitForTopWindow(pid, kTitle, kTitle, 20000);
  if (w) Sleep(300);  // let the first paint finish
  return w;
}

// The test's own input, as a user's: real mouse movement, buttons and keys.
void MouseTo(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_MOVE;  // a move of nothing: the window sees the pointer where it is
  SendInput(1, &in, sizeof in);
}

void MouseButton(bool down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  SendInput(1, &in, sizeof in);
}

void ClickButton(HWND window, int index) {
  const ButtonPlace& b = kButtons[index];
  MouseTo(window, b.x + 300, b.y + b.height / 2);
  Sleep(100);
  MouseButton(true);
  Sleep(100);
  MouseButton(false);
}

// Alt and a letter, typed into the launcher's window.
void AltKey(HWND window, char letter) {
  // The keys go to the foreground window: a window opened just before (a folder window the
  // launcher started) can still take the foreground after one request, so ask until it holds.
  for (int i = 0; i < 30 && GetForegroundWindow() != window; ++i) {
    SetForegroundWindow(window);
    Sleep(100);
  }
  Sleep(200);
  INPUT keys[4] = {};
  WORD vk[4] = {VK_MENU, WORD(letter), WORD(letter), VK_MENU};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = vk[i];
    keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, keys, sizeof keys[0]);
}

// The client-area pixels of a rectangle as the screen shows them, 0xRRGGBB each.
struct Pixels {
  int width = 0, height = 0;
  std::vector<DWORD> rgb;
  DWORD at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

Pixels Capture(HWND window, int x, int y, int w, int h) {
  Pixels px;
  POINT p{x, y};
  ClientToScreen(window, &p);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, p.x, p.y, SRCCOPY);
  GdiFlush();
  px.width = w;
  px.height = h;
  const DWORD* src = static_cast<const DWORD*>(bits);
  px.rgb.assign(src, src + size_t(w) * h);
  for (DWORD& c : px.rgb) c &= 0xFFFFFF;
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return px;
}

constexpr DWORD kTextBlue = 0x1E569F;  // RGB(30, 86, 159) as 0xRRGGBB
constexpr DWORD kWhite = 0xFFFFFF;

// The face colour that the built pictures hold at a point, read from cdstart.exe itself.
DWORD FaceColour(int bitmap_id, int x, int y) {
  HMODULE exe = LoadLibraryExA((BinDir() + "cdstart.exe").c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE);
  HBITMAP bmp = static_cast<HBITMAP>(
      LoadImageA(exe, MAKEINTRESOURCEA(bitmap_id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  COLORREF c = GetPixel(mem, x, y);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  FreeLibrary(exe);
  return DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
}

// One button as drawn: its face colour at a point the text never reaches, and the set of
// pixels of a colour inside the text area (inside the border, right of the bullet).
struct ButtonLook {
  DWORD face;
  std::set<std::pair<int, int>> text;
};

const int kSampleX = 410, kSampleY = 11;

ButtonLook Look(HWND window, int index, DWORD text_colour) {
  const ButtonPlace& b = kButtons[index];
  Pixels px = Capture(window, b.x, b.y, b.width, b.height);
  ButtonLook look{px.at(kSampleX, kSampleY), {}};
  for (int y = 1; y < b.height - 1; ++y)
    for (int x = 20; x < b.width - 1; ++x)
      if (px.at(x, y) == text_colour) look.text.insert({x, y});
  return look;
}

// Waits until button index shows the wanted face colour.
bool WaitForFace(HWND window, int index, DWORD face) {
  return harness::WaitFor(
             [&] { return Look(window, index, 0).face == face ? window : nullptr; }, 5000) !=
         nullptr;
}

void Shot(const std::string& name, HWND window) {
  harness::SaveScreenshot(harness::ArtifactDir() + "/cdstart_" + name + "." + PrefixName() + ".png",
                          window);
}

BOOL CALLBACK CollectWindow(HWND h, LPARAM lp) {
  reinterpret_cast<std::set<HWND>*>(lp)->insert(h);
  return TRUE;
}

// Every top-level window now on the screen.
std::set<HWND> TopWindows() {
  std::set<HWND> all;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

// A visible top-level window, new since `before` and not the launcher's, whose title names the
// folder: the shell's view of the disc.
HWND WaitForNewWindowShowing(const std::set<HWND>& before, DWORD launcher, const std::string& name) {
  return harness::WaitFor(
      [&] {
        for (HWND h : TopWindows()) {
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          if (!before.count(h) && IsWindowVisible(h) && pid != launcher &&
              harness::GetText(h).find(name) != std::string::npos)
            return h;
        }
        return HWND{};
      },
      10000);
}

// Answers every message box with `answer` and lets the test read what was shown.
harness::MessageBoxAnswerer Answer(DWORD pid, int answer) {
  return harness::MessageBoxAnswerer(pid, [answer](const std::string&, const std::string&) {
    return answer;
  });
}

DWORD CloseAndWait(harness::Process& app, HWND window) {
  PostMessageA(window, WM_CLOSE, 0, 0);
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(10000, &code)) << "the launcher did not end";
  return code;
}

// Waits until the answerer has seen at least n boxes.
bool WaitForBoxes(harness::MessageBoxAnswerer& boxes, size_t n) {
  HWND any = reinterpret_cast<HWND>(1);
  return harness::WaitFor([&] { return boxes.seen().size() >= n ? any : nullptr; }, 10000) !=
         nullptr;
}

// Points the user's desktop at a folder of the test's own. The shell refreshes "Shell Folders"
// from "User Shell Folders" whenever it resolves the desktop, so both are set and put back.
class ShellFoldersDesktop {
 public:
  explicit ShellFoldersDesktop(const std::string& dir) {
    for (int i = 0; i < 2; ++i) {
      had_[i] = ReadString(HKEY_CURRENT_USER, kKeys[i], "Desktop", &old_[i]);
      SetString(HKEY_CURRENT_USER, kKeys[i], "Desktop", dir);
    }
  }
  ~ShellFoldersDesktop() {
    for (int i = 0; i < 2; ++i) {
      if (had_[i])
        SetString(HKEY_CURRENT_USER, kKeys[i], "Desktop", old_[i]);
      else
        SHDeleteValueA(HKEY_CURRENT_USER, kKeys[i], "Desktop");
    }
  }

 private:
  static constexpr const char* kKeys[2] = {
      kShellFolders, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"};
  bool had_[2];
  std::string old_[2];
};

class CdstartGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Links the launcher saves must not reach the host's menus and icon folders: Wine's menu
    // builder is switched off for the test's run.
    SetString(HKEY_CURRENT_USER, kOverrides, "winemenubuilder.exe", "");
    InstallAntivirus("VMX", {"6.0"});
  }
  void TearDown() override {
    ForgetAntivirus();
    SHDeleteValueA(HKEY_CURRENT_USER, kOverrides, "winemenubuilder.exe");
  }
  static constexpr const char* kOverrides = "Software\\Wine\\DllOverrides";
};

}  // namespace

// The window as it opens, each button state drawn under a real mouse, a press on one button
// released over another, and the exit accelerator.
TEST_F(CdstartGui, WindowButtonsInTheirThreeStatesAndPressReleasedElsewhere) {
  Disc disc;
  harness::Process app = disc.Start();
  ASSERT_TRUE(app.ok());
  HWND w = WaitForLauncher(app.pid());
  ASSERT_NE(w, nullptr) << "no launcher window";

  // Title, class, client area and place: sized for the standard overlapped style around the
  // 500 x 350 background, centred in the work area.
  EXPECT_EQ(harness::GetText(w), kTitle);
  char cls[256] = "";
  GetClassNameA(w, cls, sizeof cls);
  EXPECT_STREQ(cls, kTitle);
  RECT outer{0, 0, 500, 350};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  RECT wr{}, work{};
  GetWindowRect(w, &wr);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(wr.right - wr.left, outer.right - outer.left);
  EXPECT_EQ(wr.bottom - wr.top, outer.bottom - outer.top);
  EXPECT_EQ(wr.left, (work.right - work.left - (outer.right - outer.left)) / 2);
  EXPECT_EQ(wr.top, (work.bottom - work.top - (outer.bottom - outer.top)) / 2);
  LONG style = GetWindowLongA(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  // The palette messages answer as a palette-aware window must.
  EXPECT_EQ(SendMessageA(w, WM_QUERYNEWPALETTE, 0, 0), TRUE);
  EXPECT_EQ(SendMessageA(w, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(GetDesktopWindow()), 0), 0);

  const DWORD normal = FaceColour(121, kSampleX, kSampleY);
  const DWORD hover = FaceColour(122, kSampleX, kSampleY);
  const DWORD pressed = FaceColour(123, kSampleX, kSampleY);
  ASSERT_NE(normal, hover);
  ASSERT_NE(hover, pressed);

  // Normal: every face drawn, every text in the normal blue.
  MouseTo(w, 10, 10);
  for (int i = 0; i < kButtonCount; ++i) {
    ButtonLook look = Look(w, i, kTextBlue);
    EXPECT_EQ(look.face, normal) << "button " << i;
    EXPECT_GT(look.text.size(), 20u) << "no blue text on button " << i;
  }
  Shot("normal", w);

  // Hover: the button under the mouse lights up with white text; the others stay.
  MouseTo(w, 300, 204);
  ASSERT_TRUE(WaitForFace(w, 0, hover)) << "button 0 not lit";
  EXPECT_GT(Look(w, 0, kWhite).text.size(), 20u) << "no white text on the lit button";
  EXPECT_EQ(Look(w, 1, 0).face, normal);
  Shot("hover", w);

  // Moving to the next button puts the first one back; a gap between buttons lights none.
  MouseTo(w, 300, 238);
  ASSERT_TRUE(WaitForFace(w, 1, hover));
  EXPECT_TRUE(WaitForFace(w, 0, normal));
  EXPECT_GT(Look(w, 0, kTextBlue).text.size(), 20u);
  MouseTo(w, 300, 221);
  EXPECT_TRUE(WaitForFace(w, 1, normal)) << "the gap still lights button 1";

  // Pressed, each button in turn: the pressed face, the same white text one pixel to the right
  // (and down when the rounding of the shorter rectangle allows). Let go outside every button,
  // the press runs nothing.
  for (int i = 0; i < kButtonCount; ++i) {
    SCOPED_TRACE("button " + std::to_string(i));
    const ButtonPlace& b = kButtons[i];
    MouseTo(w, 300, b.y + 11);
    ASSERT_TRUE(WaitForFace(w, i, hover));
    ButtonLook lit = Look(w, i, kWhite);
    EXPECT_GT(lit.text.size(), 20u);
    MouseButton(true);
    ASSERT_TRUE(WaitForFace(w, i, pressed)) << "not drawn pressed";
    ButtonLook down = Look(w, i, kWhite);
    if (i == 0) Shot("pressed", w);
    std::set<std::pair<int, int>> right, right_down;
    for (auto [x, y] : lit.text) {
      right.insert({x + 1, y});
      right_down.insert({x + 1, y + 1});
    }
    EXPECT_TRUE(down.text == right || down.text == right_down)
        << "pressed text is not the lit text shifted right: " << down.text.size() << " vs "
        << lit.text.size() << " pixels";
    EXPECT_NE(down.text, lit.text);
    MouseTo(w, 20, 100);
    EXPECT_TRUE(WaitForFace(w, i, normal)) << "still lit after the mouse left";
    MouseButton(false);
  }
  Sleep(300);
  EXPECT_FALSE(app.Wait(0)) << "a press let go outside the buttons ended the launcher";

  // Pressed on "Fendral installieren"...
  MouseTo(w, 300, 204);
  ASSERT_TRUE(WaitForFace(w, 0, hover));
  MouseButton(true);
  ASSERT_TRUE(WaitForFace(w, 0, pressed));

  // ...and released over "CD durchsuchen": that button's action runs, not the suite setup. Alt+D does
  // the same from the keyboard.
  std::string folder_name = disc.dir().substr(disc.dir().find_last_of('\\') + 1);
  std::set<HWND> before = TopWindows();
  MouseTo(w, 300, 271);
  Sleep(200);
  MouseButton(false);
  ASSERT_TRUE(WaitForFace(w, 2, hover));
  HWND browser = WaitForNewWindowShowing(before, app.pid(), folder_name);
  EXPECT_NE(browser, nullptr) << "the mouse did not open a window on the disc folder";
  if (browser) PostMessageA(browser, WM_CLOSE, 0, 0);
  before = TopWindows();
  AltKey(w, 'D');
  browser = WaitForNewWindowShowing(before, app.pid(), folder_name);
  EXPECT_NE(browser, nullptr) << "Alt+D did not open a window on the disc folder";
  if (browser) PostMessageA(browser, WM_CLOSE, 0, 0);
  Sleep(300);
  EXPECT_TRUE(disc.Calls("KSV2000.EXE").empty());

  // Alt+B ends the launcher with exit code 0.
  AltKey(w, 'B');
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(10000, &code)) << "Alt+B did not end the launcher";
  EXPECT_EQ(code, 0u);
}

// The antivirus version decides whether the question comes; answering No starts the suite setup
// with its full path in quotes, from a folder name with blanks, and never the decoy.
TEST_F(CdstartGui, SuiteSetupAfterTheAntivirusVersionCheck) {
  struct Case {
    const char* what;
    const char* value;
    std::vector<std::string> versions;
    bool asks;
    bool by_key;  // Alt+I instead of a click
  } cases[] = {
      {"nothing installed", nullptr, {}, true, false},
      {"installed value but only 5.5", "VMX", {"5.5"}, true, true},
      {"6.0 and 5.5 installed", "VMX95", {"6.0", "5.5"}, false, false},
      {"newer 7.1 below a product folder", "VMX", {"Engine\\7.1"}, false, true},
      {"6.0 without an installed value", nullptr, {"6.0"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallAntivirus(c.value, c.versions);
    Disc disc;
    harness::Process app = disc.Start();
    HWND w = WaitForLauncher(app.pid());
    ASSERT_NE(w, nullptr);
    auto boxes = Answer(app.pid(), IDNO);
    if (c.by_key)
      AltKey(w, 'I');
    else
      ClickButton(w, 0);
    std::vector<Call> calls = disc.WaitForCalls("KSV2000.EXE", 1);
    ASSERT_EQ(calls.size(), 1u) << "the suite setup did not start";
    EXPECT_EQ(calls[0].command_line, "\"" + disc.Path("KSV2000.EXE") + "\"");
    EXPECT_TRUE(disc.DecoyCalls().empty()) << "the decoy beside the disc folder ran";
    auto seen = boxes.seen();
    ASSERT_EQ(seen.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(seen[0].caption, "Fendral");
      EXPECT_EQ(seen[0].text, kQuestion);
    }
    EXPECT_TRUE(disc.Calls("VMX\\9x\\SETUP.EXE").empty());
    EXPECT_EQ(CloseAndWait(app, w), 0u);
  }
}

// Yes to the question: the antivirus setup instead of the suite's; on NT it is refused.
TEST_F(CdstartGui, YesToTheQuestionInstallsTheAntivirusFirstExceptOnNt) {
  InstallAntivirus("VMX", {"5.5"});
  Disc disc;
  harness::Process app = disc.Start();
  HWND w = WaitForLauncher(app.pid());
  ASSERT_NE(w, nullptr);
  {
    harness::MessageBoxAnswerer boxes(app.pid(), [](const std::string&, const std::string& text) {
      return text == kQuestion ? IDYES : IDOK;
    });
    ClickButton(w, 0);
    if (NtPrefix()) {
      ASSERT_TRUE(WaitForBoxes(boxes, 2));
      Sleep(500);
      auto seen = boxes.seen();
      ASSERT_EQ(seen.size(), 2u);
      EXPECT_EQ(seen[1].caption, "Fehler:");
      EXPECT_EQ(seen[1].text, kNotNt);
    } else {
      EXPECT_EQ(disc.WaitForCalls("VMX\\9x\\SETUP.EXE", 1).size(), 1u);
      EXPECT_EQ(boxes.seen().size(), 1u);
    }
  }
  EXPECT_TRUE(disc.Calls("KSV2000.EXE").empty());
  EXPECT_TRUE(disc.Calls("VMX\\NT\\SETUP.EXE").empty());
  if (NtPrefix()) {
    EXPECT_TRUE(disc.Calls("VMX\\9x\\SETUP.EXE").empty());
  }
  EXPECT_EQ(CloseAndWait(app, w), 0u);
}

// A suite setup that still runs makes a second request do nothing; once it ended, the next one
// starts it again.
TEST_F(CdstartGui, SecondRequestWhileTheSuiteSetupRunsDoesNothing) {
  Disc disc;
  std::string hold = disc.Path("KSV2000.hold");
  std::ofstream(hold).put('x');
  harness::Process app = disc.Start();
  HWND w = WaitForLauncher(app.pid());
  ASSERT_NE(w, nullptr);
  auto boxes = Answer(app.pid(), IDOK);
  ClickButton(w, 0);
  std::vector<Call> calls = disc.WaitForCalls("KSV2000.EXE", 1);
  ASSERT_EQ(calls.size(), 1u);
  ClickButton(w, 0);
  AltKey(w, 'I');
  Sleep(1500);
  EXPECT_EQ(disc.Calls("KSV2000.EXE").size(), 1u) << "a second setup started";

  DeleteFileA(hold.c_str());
  HANDLE first = OpenProcess(SYNCHRONIZE, FALSE, calls[0].pid);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0);
  CloseHandle(first);
  ClickButton(w, 0);
  EXPECT_EQ(disc.WaitForCalls("KSV2000.EXE", 2).size(), 2u) << "not started again after it ended";
  EXPECT_TRUE(boxes.seen().empty());
  EXPECT_EQ(CloseAndWait(app, w), 0u);
}

// "/ESD" (in any case): the information box, the antivirus setup, and the shortcut on the
// desktop read back through the shell's link object. Without it: no box, no shortcut. On NT
// the antivirus setup is refused and nothing is written.
TEST_F(CdstartGui, AntivirusSetupAndTheEsdDesktopShortcut) {
  const std::string link_name = "Fendral-Installation starten.lnk";
  for (const char* args : {"/esd", ""}) {
    SCOPED_TRACE(std::string("arguments: ") + args);
    Disc disc;
    std::string desktop = disc.Path("desktop");
    CreateDirectoryA(desktop.c_str(), nullptr);
    ShellFoldersDesktop shell_folders(desktop);
    bool esd = *args != 0;
    harness::Process app = disc.Start(args);
    HWND w = WaitForLauncher(app.pid());
    ASSERT_NE(w, nullptr);
    {
      auto boxes = Answer(app.pid(), IDOK);
      if (esd)
        ClickButton(w, 1);
      else
        AltKey(w, 'A');
      if (NtPrefix()) {
        ASSERT_TRUE(WaitForBoxes(boxes, 1));
        Sleep(500);
        auto seen = boxes.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, "Fehler:");
        EXPECT_EQ(seen[0].text, kNotNt);
      } else {
        ASSERT_EQ(disc.WaitForCalls("VMX\\9x\\SETUP.EXE", 1).size(), 1u);
        auto seen = boxes.seen();
        ASSERT_EQ(seen.size(), esd ? 1u : 0u);
        if (esd) {
          EXPECT_EQ(seen[0].caption, "Fendral");
          EXPECT_EQ(seen[0].text, kRestartHint);
        }
      }
    }
    EXPECT_EQ(CloseAndWait(app, w), 0u);
    EXPECT_TRUE(disc.Calls("VMX\\NT\\SETUP.EXE").empty());
    EXPECT_TRUE(disc.Calls("KSV2000.EXE").empty());

    std::string link = desktop + "\\" + link_name;
    bool want_link = esd && !NtPrefix();
    ASSERT_EQ(GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES, want_link) << link;
    if (!want_link) continue;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IShellLinkA* sl = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                           IID_IShellLinkA, reinterpret_cast<void**>(&sl))));
    IPersistFile* pf = nullptr;
    ASSERT_TRUE(SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf))));
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
    EXPECT_TRUE(SUCCEEDED(pf->Load(wide, STGM_READ)));
    char target[MAX_PATH] = "", description[MAX_PATH] = "", args_out[MAX_PATH] = "?";
    sl->GetPath(target, MAX_PATH, nullptr, 0);
    sl->GetDescription(description, MAX_PATH);
    sl->GetArguments(args_out, MAX_PATH);
    EXPECT_EQ(lstrcmpiA(target, disc.Path("cdstart.exe").c_str()), 0) << target;
    EXPECT_STREQ(description, "Fendral-Installation starten");
    EXPECT_STREQ(args_out, "");
    pf->Release();
    sl->Release();
    CoUninitialize();
  }
}

// Setups missing from the disc: the error boxes with their texts, and the launcher stays.
TEST_F(CdstartGui, MissingSetupsShowTheirErrors) {
  Disc disc;
  DeleteFileA(disc.Path("KSV2000.EXE").c_str());
  DeleteFileA(disc.Path("VMX\\9x\\SETUP.EXE").c_str());
  harness::Process app = disc.Start();
  HWND w = WaitForLauncher(app.pid());
  ASSERT_NE(w, nullptr);
  auto boxes = Answer(app.pid(), IDOK);
  ClickButton(w, 0);
  ASSERT_TRUE(WaitForBoxes(boxes, 1));
  Sleep(500);
  ClickButton(w, 1);
  ASSERT_TRUE(WaitForBoxes(boxes, 2));
  auto seen = boxes.seen();
  EXPECT_EQ(seen[0].caption, "Fehler:");
  EXPECT_EQ(seen[0].text, "Fehler bei der Installation von Fendral");
  EXPECT_EQ(seen[1].caption, "Fehler:");
  EXPECT_EQ(seen[1].text, NtPrefix() ? kNotNt : "Fehler bei der Installation von Virmex");
  EXPECT_TRUE(disc.DecoyCalls().empty());
  EXPECT_EQ(CloseAndWait(app, w), 0u);
}

// A second launcher brings the first one back from the task bar and ends at once.
TEST_F(CdstartGui, SecondStartRestoresTheFirstWindowAndExits) {
  Disc disc;
  harness::Process first = disc.Start();
  HWND w = WaitForLauncher(first.pid());
  ASSERT_NE(w, nullptr);
  PostMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_NE(harness::WaitFor([&] { return IsIconic(w) ? w : nullptr; }, 5000), nullptr);
  harness::Process second = disc.Start();
  DWORD code = 99;
  EXPECT_TRUE(second.Wait(10000, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_NE(harness::WaitFor([&] { return IsIconic(w) ? nullptr : w; }, 5000), nullptr)
      << "the first window is still minimised";
  EXPECT_TRUE(IsWindowVisible(w));
  Shot("restored", w);
  EXPECT_EQ(CloseAndWait(first, w), 0u);
}

// A user whose Administrators membership is deny-only may not install the suite on NT; on
// Windows 98 there is no such test.
TEST_F(CdstartGui, DenyOnlyAdministratorIsRefusedOnNtOnly) {
  Disc disc;
  HANDLE token = nullptr, restricted = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token));
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                       0, 0, 0, 0, 0, 0, &admins));
  SID_AND_ATTRIBUTES disable{admins, 0};
  ASSERT_TRUE(CreateRestrictedToken(token, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string cmd = "\"" + disc.Path("cdstart.exe") + "\"";
  ASSERT_TRUE(CreateProcessAsUserA(restricted, nullptr, cmd.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, disc.dir().c_str(), &si, &pi))
      << GetLastError();
  CloseHandle(pi.hThread);
  HWND w = WaitForLauncher(pi.dwProcessId);
  ASSERT_NE(w, nullptr);
  {
    auto boxes = Answer(pi.dwProcessId, IDOK);
    ClickButton(w, 0);
    if (NtPrefix()) {
      ASSERT_TRUE(WaitForBoxes(boxes, 1));
      Sleep(500);
      auto seen = boxes.seen();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].caption, "Fehler:");
      EXPECT_EQ(seen[0].text, kNotAdmin);
      EXPECT_TRUE(disc.Calls("KSV2000.EXE").empty());
    } else {
      EXPECT_EQ(disc.WaitForCalls("KSV2000.EXE", 1).size(), 1u);
      EXPECT_TRUE(boxes.seen().empty());
    }
  }
  PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);
  CloseHandle(restricted);
  CloseHandle(token);
  FreeSid(admins);
}

// A launcher whose background picture is missing ends quietly with 0; one without the hover face
// still lights the text of the button under the mouse over the face already there.
TEST_F(CdstartGui, MissingPicturesAreHandledQuietly) {
  {
    Disc disc("cdstart_no_background.exe");
    harness::Process app = disc.Start();
    ASSERT_TRUE(app.ok());
    auto boxes = Answer(app.pid(), IDOK);
    DWORD code = 99;
    EXPECT_TRUE(app.Wait(10000, &code)) << "the launcher without its background did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(harness::FindTopWindow(0, kTitle, kTitle), nullptr);
  }
  Disc disc("cdstart_no_hover_face.exe");
  harness::Process app = disc.Start();
  HWND w = WaitForLauncher(app.pid());
  ASSERT_NE(w, nullptr);
  const DWORD normal = FaceColour(121, kSampleX, kSampleY);
  MouseTo(w, 10, 10);
  EXPECT_EQ(Look(w, 3, 0).face, normal);
  MouseTo(w, 300, 307);
  ASSERT_NE(harness::WaitFor([&] { return Look(w, 3, kWhite).text.size() > 20 ? w : nullptr; },
                             5000),
            nullptr)
      << "no white text on the button under the mouse";
  EXPECT_EQ(Look(w, 3, 0).face, normal);
  Shot("no_hover_face", w);
  EXPECT_EQ(CloseAndWait(app, w), 0u);
}
