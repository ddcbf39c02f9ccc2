/*
 * Shows the menu and starts what the user picks. Run brings up an already open menu or loads the
 * pictures and font, creates the window and pumps messages until WM_QUIT. WindowProc finds the
 * object through the window's user data, and Handle passes each message it knows to its handler.
 * Mouse release and accelerator keys both end in RunMenuAction. hover_ carries the lit button from
 * one mouse message to the next, and suite_setup_ keeps the last suite process so that no second
 * one is started beside it.
 */
#include "launcher_win.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>

#include "resource_ids.h"
#include "system_checks_win.h"

namespace cdstart {

namespace {

// Palette-relative, so that palette displays map them into the background's palette.
constexpr COLORREF kNormalText = 0x02000000 | RGB(30, 86, 159);
constexpr COLORREF kLitText = 0x02000000 | RGB(255, 255, 255);

std::string ModulePath() {
  char path[MAX_PATH] = "";
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, so it is dropped like a failure and the
  // caller gets an empty string.
  return std::string(path, n < MAX_PATH ? n : 0);
}

// COM for the calling thread, released again when the scope ends.
class ComScope {
 public:
  // S_FALSE, for a thread that already had COM, counts as success too and needs its own
  // CoUninitialize; a failed call must not be balanced.
  ComScope() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    if (ok_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace

// size includes the closing NUL, so at most size - 1 characters arrive and longer texts are cut. A
// missing string gives an empty one.
std::string Launcher::LoadText(int id, int size) const {
  std::string text(size_t(size), '\0');
  int n = LoadStringA(instance_, UINT(id), text.data(), size);
  text.resize(size_t(n > 0 ? n : 0));
  return text;
}

void Launcher::ErrorBox(int text_id) {
  MessageBoxA(window_, LoadText(text_id).c_str(), LoadText(IDS_ERROR_CAPTION).c_str(),
              MB_OK | MB_ICONERROR);
}

int Launcher::Run(int show_command) {
  // Serves as window title, class name and the key FindWindowA searches by, so a second start
  // finds the first only while all use the same text.
  std::string title = LoadText(IDS_TITLE, 128);
  // Only one launcher at a time: a second start brings the first one forward.
  if (HWND other = FindWindowA(nullptr, title.c_str())) {
    ShowWindow(other, SW_SHOWNORMAL);
    SetForegroundWindow(other);
    return 0;
  }
  accelerators_ = LoadAcceleratorsA(instance_, MAKEINTRESOURCEA(IDA_LAUNCHER));
  button_count_ = kButtonCount;

  // Has to come before the window is created: OnCreate takes the window's size from this picture.
  if (!background_.Load(instance_, IDB_BACKGROUND)) return 0;
  for (int i = 0; i < kButtonCount; ++i) {
    MenuButton& b = buttons_[i];
    b.x = kButtons[i].x;
    b.y = kButtons[i].y;
    b.width = kButtons[i].width;
    b.height = kButtons[i].height;
    b.text_id = kButtons[i].text_id;
    // A face that cannot be loaded is simply not drawn.
    b.normal.Load(instance_, IDB_FACE_NORMAL);
    b.hover.Load(instance_, IDB_FACE_HOVER);
    b.pressed.Load(instance_, IDB_FACE_PRESSED);
  }

  // A missing or non-numeric text gives 0 points and so height 0, for which CreateFont takes a
  // default height.
  int points = std::atoi(LoadText(IDS_FONT_POINTS).c_str());
  std::string face = LoadText(IDS_FONT_FACE, 260);
  // Bold comes from the face name, so the weight stays normal.
  font_.reset(CreateFontA(FontHeightForPoints(points), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          DEFAULT_CHARSET, 0, 0, 0, 0, face.c_str()));

  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512) /* IDI_APPLICATION */);
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = title.c_str();
  RegisterClassA(&wc);

  // The last argument hands this object to WindowProc, which stores window_ during WM_NCCREATE;
  // that is why the returned handle is only tested.
  if (!CreateWindowExA(0, title.c_str(), title.c_str(), WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_,
                       this))
    return 0;
  ShowWindow(window_, show_command);
  UpdateWindow(window_);

  MSG msg{};
  // GetMessage gives 0 for WM_QUIT and -1 for an error; both end the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // A matching key is sent to the window as WM_COMMAND within this call, so the message must not
    // be dispatched again.
    if (!TranslateAcceleratorA(window_, accelerators_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  font_.reset();
  return int(msg.wParam);
}

LRESULT CALLBACK Launcher::WindowProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_NCCREATE carries the object's pointer. Messages that arrive before it find no user data and
  // go to the default procedure, and window_ is set before Handle first runs.
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Launcher*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Launcher*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  return self ? self->Handle(msg, wp, lp) : DefWindowProcA(window, msg, wp, lp);
}

LRESULT Launcher::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  // Read as signed 16-bit values because mouse coordinates can be negative: 0xFFFF is -1, not
  // 65535. For other messages x and y mean nothing and are not used.
  int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
  switch (msg) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(x, y);
      return 0;
    case WM_LBUTTONDOWN:
      OnLeftButtonDown(x, y);
      return 0;
    case WM_LBUTTONUP:
      OnLeftButtonUp(x, y);
      return 0;
    // The low word is the command id; for accelerators the high word holds 1 and would spoil the
    // comparison. Unknown commands give -1 and are ignored.
    case WM_COMMAND: {
      int action = ActionForCommand(LOWORD(wp));
      if (action >= 0) RunMenuAction(action);
      return 0;
    }
    case WM_QUERYNEWPALETTE:
      OnPaletteChange();
      return TRUE;
    case WM_PALETTECHANGED:
      // Our own realisation caused it: nothing to do.
      if (reinterpret_cast<HWND>(wp) != window_) OnPaletteChange();
      return 0;
    // Ends the loop in Run; the 0 becomes the program's exit code through msg.wParam.
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window_, msg, wp, lp);
}

void Launcher::OnCreate() {
  // Sized for the standard overlapped style, centred in the work area.
  RECT outer{0, 0, background_.Width(), background_.Height()};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  int width = outer.right - outer.left, height = outer.bottom - outer.top;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  MoveWindow(window_, (work.right - work.left - width) / 2, (work.bottom - work.top - height) / 2,
             width, height, TRUE);
  HICON icon = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_CDSTART));
  // Posted rather than sent, so the icons are set from the message loop after creation has
  // finished.
  PostMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  PostMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  hover_ = -1;
}

// Called before drawing into a window context, so that the pictures' colours go through the
// background's palette; without a palette the context stays as it is.
void Launcher::SelectBackgroundPalette(HDC dc) {
  if (!background_.Palette()) return;
  SelectPalette(dc, background_.Palette(), FALSE);
  RealizePalette(dc);
}

void Launcher::OnPaint() {
  // BeginPaint also marks the area as valid; without it Windows would keep sending WM_PAINT.
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  SelectBackgroundPalette(dc);
  background_.Draw(dc, 0, 0);
  // Painted from back to front: background, faces, then texts, since a face drawn later would
  // cover its text.
  for (int i = 0; i < button_count_; ++i) buttons_[i].normal.Draw(dc, buttons_[i].x, buttons_[i].y);
  for (int i = 0; i < button_count_; ++i) DrawButtonText(dc, i, kNormalText, false);
  EndPaint(window_, &ps);
}

void Launcher::DrawButtonText(HDC dc, int index, COLORREF colour, bool pressed) {
  if (index < 0 || index >= button_count_) return;
  const MenuButton& b = buttons_[index];
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour | 0x02000000);
  // With no font the selection fails and the context's current font is used. The previous font
  // returns when the method ends, before the caller gives up the context.
  Selection font(dc, font_.get());
  std::string text = LoadText(b.text_id);
  // The two ids are 0 because ButtonTextRect reads only the position and size.
  TextRect t = ButtonTextRect(ButtonPlace{b.x, b.y, b.width, b.height, 0, 0}, pressed);
  RECT r{t.left, t.top, t.right, t.bottom};
  DrawTextA(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

int Launcher::HitTest(int x, int y) const {
  ButtonPlace places[kButtonCount];
  for (int i = 0; i < button_count_; ++i)
    places[i] = {buttons_[i].x, buttons_[i].y, buttons_[i].width, buttons_[i].height, 0, 0};
  // The qualifier is needed: a plain HitTest would find this member and not the free function.
  return cdstart::HitTest(places, button_count_, x, y);
}

void Launcher::OnMouseMove(int x, int y) {
  int h = HitTest(x, y);
  // Movement inside the same button, or outside all of them, draws nothing, which avoids flicker.
  if (h == hover_) return;
  // Only the buttons that change are redrawn, straight into the window.
  WindowDc dc(window_);
  SelectBackgroundPalette(dc.get());
  // The old button is put back to normal before the new one is lit. Going from button 0 into a gap
  // only restores button 0 and leaves hover_ at -1.
  if (hover_ != -1) {
    buttons_[hover_].normal.Draw(dc.get(), buttons_[hover_].x, buttons_[hover_].y);
    DrawButtonText(dc.get(), hover_, kNormalText, false);
  }
  hover_ = h;
  if (h != -1) {
    buttons_[h].hover.Draw(dc.get(), buttons_[h].x, buttons_[h].y);
    DrawButtonText(dc.get(), h, kLitText, false);
  }
}

// Draws the pressed look only: no press is remembered and nothing starts until the button is
// released.
void Launcher::OnLeftButtonDown(int x, int y) {
  int h = HitTest(x, y);
  if (h == -1) return;
  WindowDc dc(window_);
  SelectBackgroundPalette(dc.get());
  buttons_[h].pressed.Draw(dc.get(), buttons_[h].x, buttons_[h].y);
  DrawButtonText(dc.get(), h, kLitText, true);
}

void Launcher::OnLeftButtonUp(int x, int y) {
  int h = HitTest(x, y);
  if (h == -1) return;
  {
    // This block gives the context back before the action runs, since an action may open a message
    // box and stay there for long.
    WindowDc dc(window_);
    SelectBackgroundPalette(dc.get());
    buttons_[h].hover.Draw(dc.get(), buttons_[h].x, buttons_[h].y);
    DrawButtonText(dc.get(), h, kLitText, false);
  }
  // The button under the mouse at release runs, wherever it was pressed.
  RunMenuAction(h);
}

LRESULT Launcher::OnPaletteChange() {
  WindowDc dc(window_);
  if (!background_.Palette()) return 0;
  SelectPalette(dc.get(), background_.Palette(), FALSE);
  // RealizePalette returns how many entries were mapped anew; with 0 the colours on screen still
  // fit and no repaint is needed.
  if (RealizePalette(dc.get()) > 0) InvalidateRect(window_, nullptr, TRUE);
  return 0;
}

// Takes indexes from the mouse and from ActionForCommand alike. Exit is posted, so the current
// message is finished before the window closes.
void Launcher::RunMenuAction(int index) {
  switch (index) {
    case 0: InstallSuite(); break;
    case 1: InstallAntivirus(); break;
    case 2: BrowseCd(); break;
    case 3: PostMessageA(window_, WM_CLOSE, 0, 0); break;
  }
}

// Gives 0 when the installed version is recent enough, otherwise the user's answer, IDYES or IDNO.
// The caller tests for IDYES, so 0 and IDNO both let the suite setup go on.
int Launcher::CheckAntivirusFirst(uint32_t major, uint32_t minor) {
  if (AntivirusAtLeast(major, minor)) return 0;
  return MessageBoxA(window_, LoadText(IDS_ANTIVIRUS_FIRST, 1023).c_str(),
                     LoadText(IDS_BOX_CAPTION, 255).c_str(), MB_YESNO | MB_ICONQUESTION);
}

void Launcher::InstallSuite() {
  if (suite_setup_) {
    // The setup started last still runs: one at a time.
    if (WaitForSingleObject(suite_setup_.get(), 0) == WAIT_TIMEOUT) return;
    suite_setup_.reset();
  }
  // Yes starts the antivirus setup instead of the suite's; the suite is not resumed afterwards and
  // has to be chosen again.
  if (CheckAntivirusFirst(6, 0) == IDYES) {
    InstallAntivirus();
    return;
  }
  if (!IsAdministrator()) {
    ErrorBox(IDS_NOT_ADMINISTRATOR);
    return;
  }
  // Named as the program to run and quoted on its command line, so that a disc or folder name
  // with blanks cannot start a different program.
  std::string program = SuiteSetupPath(LauncherFolder(ModulePath()));
  // CreateProcess takes a writable command line, so it gets this local string and not a constant.
  std::string command = QuotedCommand(program);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    ErrorBox(IDS_SUITE_SETUP_FAILED);
    return;
  }
  // Closing the thread handle does not stop the setup. The process handle is kept for the check at
  // the next start.
  CloseHandle(pi.hThread);
  suite_setup_.reset(pi.hProcess);
}

void Launcher::InstallAntivirus() {
  // The NT platform is turned away here, so the path below is always built with false, for the
  // "9x" folder.
  if (IsNtPlatform()) {
    ErrorBox(IDS_ANTIVIRUS_NOT_NT);
    return;
  }
  bool esd = HasEsdSwitch(GetCommandLineA());
  if (esd) {
    MessageBoxA(window_, LoadText(IDS_RESTART_HINT).c_str(), LoadText(IDS_BOX_CAPTION).c_str(),
                MB_OK | MB_ICONINFORMATION);
  }
  std::string setup = AntivirusSetupPath(LauncherFolder(ModulePath()), false);
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(window_, "open", setup.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute reports success by a value above 32; smaller ones are error codes.
  if (result <= 32) {
    ErrorBox(IDS_ANTIVIRUS_SETUP_FAILED);
    return;
  }
  WriteResumeShortcut(esd);
}

void Launcher::WriteResumeShortcut(bool esd) {
  // Declared before link and file, so both interfaces are released before CoUninitialize runs.
  ComScope com;
  if (!com.ok()) return;
  ComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              link.out())))
    return;
  std::string name = LoadText(IDS_SHORTCUT_NAME, 255);
  // The shortcut points at this launcher itself, so opening it brings the menu back.
  link->SetPath(ModulePath().c_str());
  link->SetDescription(name.c_str());
  ComPtr<IPersistFile> file;
  // The same shell object is asked for its file interface, because IShellLink itself cannot save.
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.out()))) return;
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER,
                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_READ, &raw) != ERROR_SUCCESS)
    return;
  RegKey key(raw);
  if (!esd) return;
  char desktop[261] = "";
  // One byte less than the buffer, which leaves room for the NUL added at the end even when the
  // value fills all 260.
  DWORD size = 260, type = 0;
  if (RegQueryValueExA(key.get(), "Desktop", nullptr, &type, reinterpret_cast<BYTE*>(desktop),
                       &size) != ERROR_SUCCESS)
    return;
  desktop[size < 260 ? size : 260] = '\0';  // the value need not end in a NUL
  std::string path = std::string(desktop) + "\\" + name + ".lnk";
  wchar_t wide[260];
  // With -1 the closing NUL is converted as well; a path that does not fit in 260 characters gives
  // 0, and no shortcut is written.
  if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, 260)) return;
  file->Save(wide, FALSE);
}

void Launcher::BrowseCd() {
  std::string folder = LauncherFolder(ModulePath());
  // The launcher's folder is both what is opened and the working directory.
  ShellExecuteA(window_, "open", folder.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
}

}  // namespace cdstart
