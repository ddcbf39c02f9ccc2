/*
 * Creates Win32 child controls through the ANSI API and gives them a common font, with small
 * classes around the windows that need behaviour of their own. The check list and the status light
 * find their object again from inside the window procedure, through a window property and the
 * window's user data, so such an object must stay at its address while its window lives. The check
 * list is owner-drawn: its parent receives WM_MEASUREITEM and WM_DRAWITEM and has to pass them to
 * MeasureItem and DrawItem. Create comes before the other calls on a class that has it.
 */
#include "ui/controls.h"

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

// A stock font belongs to the system, so it is shared by all callers and needs no DeleteObject.
HFONT DialogFont() {
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

const char kLightClass[] = "TarnexStatusLight";
const char kCheckListProp[] = "TarnexCheckList";

}  // namespace

HWND MakeControl(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w,
                 int h, int id, DWORD ex_style) {
  // For a child window the menu argument carries the control's id, hence the cast.
  HWND c = CreateWindowExA(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleA(nullptr), nullptr);
  if (c) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  return c;
}

HWND MakeButton(HWND parent, const char* text, int x, int y, int w, int h, int id) {
  return MakeControl(parent, "BUTTON", text, WS_TABSTOP | BS_PUSHBUTTON, x, y, w, h, id);
}

HWND MakeCheckBox(HWND parent, const char* text, int x, int y, int w, int h, int id) {
  return MakeControl(parent, "BUTTON", text, WS_TABSTOP | BS_AUTOCHECKBOX, x, y, w, h, id);
}

// SS_LEFT is zero, so another alignment given in extra_style takes effect unhindered.
HWND MakeLabel(HWND parent, const char* text, int x, int y, int w, int h, int id,
               DWORD extra_style) {
  return MakeControl(parent, "STATIC", text, SS_LEFT | extra_style, x, y, w, h, id);
}

HWND MakeGroupBox(HWND parent, const char* text, int x, int y, int w, int h) {
  return MakeControl(parent, "BUTTON", text, BS_GROUPBOX, x, y, w, h);
}

HWND MakeEdit(HWND parent, const char* text, int x, int y, int w, int h, int id,
              DWORD extra_style) {
  return MakeControl(parent, "EDIT", text, WS_TABSTOP | ES_AUTOHSCROLL | extra_style, x, y, w, h,
                     id, WS_EX_CLIENTEDGE);
}

HWND MakeBevel(HWND parent, int x, int y, int w) {
  return MakeControl(parent, "STATIC", "", SS_ETCHEDHORZ, x, y, w, 2);
}

// Measures in the control's own font, since a fresh device context does not start with it.
// DT_CALCRECT only computes the rectangle, and an "&" prefix is not counted, just as a button
// shows its caption. Returns 0 when there is no device context.
int TextWidth(HWND control, const std::string& text) {
  HDC dc = GetDC(control);
  if (!dc) return 0;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : DialogFont());
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return r.right - r.left;
}

// The first pass finds the width the widest caption needs, the second gives it to all, so the
// buttons stay equal. With min_w 75, a widest caption of 80 and an edge of 2, the margin is 16 and
// each button becomes 96 wide. Null handles are passed over in both.
void FitButtons(std::initializer_list<HWND> buttons, int min_w, bool keep_centre) {
  // The push button's frame and focus rectangle take about this much beside the caption.
  const int margin = 4 * GetSystemMetrics(SM_CXEDGE) + 8;
  int w = min_w;
  for (HWND b : buttons)
    if (b) w = std::max(w, TextWidth(b, WindowText(b)) + margin);
  for (HWND b : buttons) {
    if (!b) continue;
    RECT r;
    GetWindowRect(b, &r);
    // GetWindowRect answers in screen coordinates while MoveWindow takes the parent's client
    // coordinates; the RECT is converted as two points.
    MapWindowPoints(HWND_DESKTOP, GetParent(b), reinterpret_cast<POINT*>(&r), 2);
    // A button from 100 to 175 that grows to 96 starts at (275 - 96) / 2 = 89, so its middle stays
    // put to within a pixel.
    const int left = keep_centre ? (r.left + r.right - w) / 2 : r.left;
    MoveWindow(b, left, r.top, w, r.bottom - r.top, FALSE);
  }
}

std::string WindowText(HWND h) {
  int n = GetWindowTextLengthA(h);
  // One byte more than the length, because GetWindowTextA also writes the terminating null.
  std::string s(size_t(n) + 1, '\0');
  n = GetWindowTextA(h, s.data(), n + 1);
  // The length asked for first may be larger than the text really copied, so the string is cut to
  // the second count.
  s.resize(size_t(n < 0 ? 0 : n));
  return s;
}

// The third, indeterminate state of a three-state box counts as not checked.
bool IsChecked(HWND button) {
  return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND button, bool on) {
  SendMessageA(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// --- ToolBar

HWND ToolBar::Create(HWND parent, int button_w, int button_h, const std::vector<Button>& buttons) {
  hwnd_ = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr,
                          WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_TOP, 0, 0,
                          0, 0, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!hwnd_) return nullptr;
  // The tool bar must know the size of TBBUTTON before any button is added, and the bitmap size
  // before the images are loaded.
  SendMessageA(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(hwnd_, TB_SETBITMAPSIZE, 0, MAKELONG(24, 24));
  SendMessageA(hwnd_, TB_LOADIMAGES, IDB_STD_LARGE_COLOR, reinterpret_cast<LPARAM>(HINST_COMMCTRL));
  std::vector<TBBUTTON> tb;
  for (const Button& b : buttons) {
    TBBUTTON t{};
    t.iBitmap = b.std_image;
    t.idCommand = b.id;
    t.fsState = TBSTATE_ENABLED;
    t.fsStyle = BTNS_BUTTON;
    // TB_ADDSTRINGA reads a list of strings closed by an extra null: the appended one ends the
    // caption and the one from c_str() ends the list. The result is the string's index, which
    // iString accepts in place of a pointer.
    t.iString =
        SendMessageA(hwnd_, TB_ADDSTRINGA, 0,
                     reinterpret_cast<LPARAM>(std::string(b.caption).append(1, '\0').c_str()));
    tb.push_back(t);
  }
  SendMessageA(hwnd_, TB_ADDBUTTONSA, tb.size(), reinterpret_cast<LPARAM>(tb.data()));
  // The given width is the least: all buttons as wide as the widest caption in the tool bar's
  // font needs, so that none is cut ("Trojan ..."). One width for all: the tool bar of the
  // first Windows 95 sizes no button on its own.
  int w = button_w;
  for (const Button& b : buttons) w = std::max(w, TextWidth(hwnd_, b.caption) + 8);
  SendMessageA(hwnd_, TB_SETBUTTONSIZE, 0, MAKELONG(w, button_h));
  SendMessageA(hwnd_, TB_AUTOSIZE, 0, 0);
  return hwnd_;
}

// --- CheckListBox

HWND CheckListBox::Create(HWND parent, int x, int y, int w, int h, int id, HFONT font) {
  // Set before the window exists: a list of fixed owner-drawn items asks its parent for the item
  // height while being created, and MeasureItem then already needs the font. If hwnd_ is still
  // null at that moment, GetDC gives the screen's context, which serves for measuring.
  font_ = font;
  hwnd_ = MakeControl(parent, "LISTBOX", "",
                      WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                          LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                      x, y, w, h, id, WS_EX_CLIENTEDGE);
  if (!hwnd_) return nullptr;
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // The property must be in place before the procedure is swapped, as SubclassProc finds the
  // object through it.
  SetPropA(hwnd_, kCheckListProp, this);
  base_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  return hwnd_;
}

void CheckListBox::Clear() {
  SendMessageA(hwnd_, LB_RESETCONTENT, 0, 0);
}

int CheckListBox::Add(const std::string& text) {
  auto i = int(SendMessageA(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  // The check mark is the item data, 1 or 0, so it belongs to the item and goes with it when the
  // list is cleared. A negative index means that the item was not added.
  if (i >= 0) SendMessageA(hwnd_, LB_SETITEMDATA, WPARAM(i), 0);
  return i;
}

int CheckListBox::Count() const {
  return int(SendMessageA(hwnd_, LB_GETCOUNT, 0, 0));
}

bool CheckListBox::Checked(int i) const {
  // An index out of range yields LB_ERR, which reads as unchecked.
  return SendMessageA(hwnd_, LB_GETITEMDATA, WPARAM(i), 0) == 1;
}

void CheckListBox::SetChecked(int i, bool on) {
  SendMessageA(hwnd_, LB_SETITEMDATA, WPARAM(i), on ? 1 : 0);
  RECT r{};
  if (SendMessageA(hwnd_, LB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
    InvalidateRect(hwnd_, &r, FALSE);
}

void CheckListBox::MeasureItem(MEASUREITEMSTRUCT* mi) const {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  // A font 13 high gives rows of 16, one 20 high gives rows of 22.
  mi->itemHeight = UINT(tm.tmHeight > 14 ? tm.tmHeight : 14) + 2;
}

void CheckListBox::DrawItem(const DRAWITEMSTRUCT* di) const {
  // An empty list that gets the focus asks for item -1; there is nothing to draw.
  if (di->itemID == UINT(-1)) return;
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  bool selected = (di->itemState & ODS_SELECTED) != 0;
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  // The box follows the row height up to 13 pixels: a row of 16 gives 12, a row of 22 would give
  // 18 and is held at 13, then centred.
  int box = (r.bottom - r.top) - 4;
  if (box > 13) box = 13;
  RECT check{r.left + 2, r.top + (r.bottom - r.top - box) / 2, 0, 0};
  check.right = check.left + box;
  check.bottom = check.top + box;
  UINT state = DFCS_BUTTONCHECK | DFCS_FLAT | (Checked(int(di->itemID)) ? DFCS_CHECKED : 0);
  DrawFrameControl(dc, &check, DFC_BUTTON, state);
  RECT text = r;
  text.left = check.right + 4;
  // The highlight begins right of the box, which keeps the plain window background.
  if (selected) FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
  char buf[512] = "";
  SendMessageA(hwnd_, LB_GETTEXT, di->itemID, reinterpret_cast<LPARAM>(buf));
  HGDIOBJ old = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  // DT_NOPREFIX shows an "&" in the text as it is instead of underlining the next letter.
  DrawTextA(dc, buf, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, old);
  if (di->itemState & ODS_FOCUS) DrawFocusRect(dc, &text);
}

LRESULT CALLBACK CheckListBox::SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = static_cast<CheckListBox*>(GetPropA(h, kCheckListProp));
  if (!self) return DefWindowProcA(h, msg, wp, lp);
  WNDPROC base = self->base_;
  if (msg == WM_LBUTTONDOWN) {
    // The list box handles the click first, so focus and selection have been dealt with before the
    // mark is toggled. A click anywhere on the row counts, not just on the box.
    LRESULT r = CallWindowProcA(base, h, msg, wp, lp);
    LRESULT hit = SendMessageA(h, LB_ITEMFROMPOINT, 0, lp);
    if (HIWORD(hit) == 0) {
      int i = LOWORD(hit);
      self->SetChecked(i, !self->Checked(i));
    }
    return r;
  }
  if (msg == WM_KEYDOWN && wp == VK_SPACE) {
    auto i = int(SendMessageA(h, LB_GETCURSEL, 0, 0));
    if (i >= 0) self->SetChecked(i, !self->Checked(i));
    // The space key ends here and does not reach the list box; without a selection it does
    // nothing.
    return 0;
  }
  // The last message a window gets: the property and the procedure are undone here, and the local
  // copy of base still serves the final call below.
  if (msg == WM_NCDESTROY) {
    RemovePropA(h, kCheckListProp);
    SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
  }
  return CallWindowProcA(base, h, msg, wp, lp);
}

// --- StatusLight

HWND StatusLight::Create(HWND parent, int x, int y, int size, COLORREF lit_colour, int id) {
  // The window class is registered once per process and shared by all lights.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kLightClass;
    RegisterClassA(&wc);
    registered = true;
  }
  colour_ = lit_colour;
  hwnd_ = CreateWindowExA(0, kLightClass, "off", WS_CHILD | WS_VISIBLE, x, y, size, size, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleA(nullptr), this);
  return hwnd_;
}

void StatusLight::SetLit(bool on) {
  lit_ = on;
  SetWindowTextA(hwnd_, on ? "on" : "off");
  InvalidateRect(hwnd_, nullptr, TRUE);
}

LRESULT CALLBACK StatusLight::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrA(
        h, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
  }
  // Null for messages that arrive before WM_NCCREATE; these fall through to the default handling.
  auto* self = reinterpret_cast<StatusLight*>(GetWindowLongPtrA(h, GWLP_USERDATA));
  if (msg == WM_PAINT && self) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    COLORREF c = self->colour_;
    // Unlit shows the same colour at a quarter of its brightness: a component of 255 becomes 63.
    if (!self->lit_) c = RGB(GetRValue(c) / 4, GetGValue(c) / 4, GetBValue(c) / 4);
    GdiObject brush(CreateSolidBrush(c));
    GdiObject pen(CreatePen(PS_SOLID, 1, RGB(64, 64, 64)));
    HGDIOBJ ob = SelectObject(dc, brush.get());
    HGDIOBJ op = SelectObject(dc, pen.get());
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    // The old objects go back in before brush and pen leave scope, because GDI does not delete an
    // object that is still selected.
    SelectObject(dc, ob);
    SelectObject(dc, op);
    EndPaint(h, &ps);
    return 0;
  }
  if (msg == WM_NCHITTEST) return HTCLIENT;  // so that the hint shows
  return DefWindowProcA(h, msg, wp, lp);
}

// --- ProgressBar

HWND ProgressBar::Create(HWND parent, int x, int y, int w, int h, int id) {
  hwnd_ = MakeControl(parent, PROGRESS_CLASSA, "", PBS_SMOOTH, x, y, w, h, id);
  SendMessageA(hwnd_, PBM_SETRANGE32, 0, kSteps);
  return hwnd_;
}

void ProgressBar::SetMax(long long max) {
  max_ = max;
  Show();
}

void ProgressBar::StepBy(long long delta) {
  // The sum is kept unclamped; Show limits only what is displayed.
  pos_ += delta;
  Show();
}

void ProgressBar::SetPosition(long long pos) {
  pos_ = pos;
  Show();
}

// Scales the 64-bit position to the bar's fixed range: 50 of 200 becomes a quarter of kSteps. A
// position below zero or above the maximum is held at the end, and a maximum of zero or less shows
// an empty bar. An unchanged step sends no message, so frequent small updates cost little. The
// product with kSteps must fit in a long long.
void ProgressBar::Show() {
  long long p = pos_ < 0 ? 0 : pos_;
  int step = max_ <= 0 ? 0 : int((p >= max_ ? max_ : p) * kSteps / max_);
  if (step == shown_) return;
  shown_ = step;
  SendMessageA(hwnd_, PBM_SETPOS, WPARAM(step), 0);
}

// --- Timer

void Timer::Start(HWND owner, UINT_PTR id, UINT interval_ms) {
  // Ends a timer already running under another window or id, which would otherwise be forgotten
  // and go on firing.
  Stop();
  if (SetTimer(owner, id, interval_ms, nullptr)) {
    // Recorded only on success, so a set owner_ means a running timer. The owner must therefore be
    // a real window.
    owner_ = owner;
    id_ = id;
  }
}

void Timer::Stop() {
  // Calling Stop again is harmless. A WM_TIMER already queued can still arrive afterwards.
  if (owner_) KillTimer(owner_, id_);
  owner_ = nullptr;
}

// --- Hints

void Hints::Create(HWND owner) {
  owner_ = owner;
  tip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void Hints::Add(HWND control, const char* text) {
  // Without a tooltip window the controls simply go without hints.
  if (!tip_ || !control) return;
  TTTOOLINFOA ti{};
  // The shorter structure size is accepted by old and new common controls alike; older ones refuse
  // the full size.
  ti.cbSize = TTTOOLINFOA_V1_SIZE;
  // uId is a window handle here, and the tooltip watches that control's mouse messages itself, so
  // none need relaying.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = owner_;
  ti.uId = reinterpret_cast<UINT_PTR>(control);
  ti.lpszText = const_cast<char*>(text);
  SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

// --- Clipboard and its menu

bool CopyToClipboard(HWND owner, const std::string& text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  bool ok = false;
  // The clipboard requires movable global memory, and CF_TEXT a terminating null, hence the extra
  // byte.
  if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    if (void* p = GlobalLock(mem)) {
      std::memcpy(p, text.c_str(), text.size() + 1);
      GlobalUnlock(mem);
      ok = SetClipboardData(CF_TEXT, mem) != nullptr;
    }
    // Once SetClipboardData succeeds the system owns the block; it is freed here only if that
    // failed.
    if (!ok) GlobalFree(mem);
  }
  CloseClipboard();
  return ok;
}

bool CopyMenuChosen(HWND owner, POINT pt) {
  MenuHandle menu(CreatePopupMenu());
  AppendMenuA(menu.get(), MF_STRING, 1, "&Copy to Clipboard");
  // TPM_RETURNCMD returns the chosen id instead of sending WM_COMMAND, and 0 when the menu is
  // dismissed. The point is in screen coordinates.
  return TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, owner,
                        nullptr) == 1;
}

}  // namespace ui
