/*
 * Draws and plays a looping picture in a window class of its own. Each window owns a State, made
 * in WM_NCCREATE, kept in its user data and freed in WM_NCDESTROY. ACM_PLAY sets the frame range
 * and starts a timer; each tick moves the frame on and invalidates the window, and Paint draws
 * whatever frame is current. The parent hears of start and stop through Notify.
 */
#include "ui/finder_animation.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>


namespace ui {
namespace {

const char kClass[] = "TarnexFinderAnimation";
constexpr UINT_PTR kTimerId = 1;
// A full turn of 30 frames takes about 2.4 seconds.
constexpr UINT kFrameMs = 80;

struct State {
  int frame = 0;
  int first = 0, last = kFinderFrames - 1;
  int repeats = 0;  // plays left after this one; -1 for ever
  bool playing = false;
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it.
State* StateOf(HWND h) {
  return reinterpret_cast<State*>(GetWindowLongPtrA(h, GWLP_USERDATA));
}

// Sent, not posted: the parent's handler runs before this returns and may send ACM_PLAY or
// ACM_STOP again.
void Notify(HWND h, WORD code) {
  SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code),
               reinterpret_cast<LPARAM>(h));
}

// One frame: a folder with a sheet in it, and the glass on a circle over it (one turn in
// kFinderFrames frames), all in proportion to the control's size.
void Draw(HDC dc, const RECT& r, int frame) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  // The drawing is planned on 14 by 11 units. A control of 80 by 60 gives u = 5, fx = 10 and fy =
  // 12; a tiny one still gets u = 1.
  const int u = std::max(1, std::min(w / 14, h / 11));  // one unit of the drawing
  const int fx = (w - 12 * u) / 2, fy = (h - 9 * u) / 2 + u;
  // The folder: its tab, its back with the sheet, its front.
  HBRUSH yellow = CreateSolidBrush(RGB(236, 196, 72));
  HBRUSH dark = CreateSolidBrush(RGB(196, 150, 40));
  HPEN line = CreatePen(PS_SOLID, 1, RGB(96, 72, 16));
  HGDIOBJ old_pen = SelectObject(dc, line);
  HGDIOBJ old_brush = SelectObject(dc, dark);
  // Later shapes cover earlier ones, so the order makes the depth: tab, back, sheet, front.
  Rectangle(dc, fx, fy, fx + 5 * u, fy + 2 * u);
  Rectangle(dc, fx, fy + u, fx + 12 * u, fy + 8 * u);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, fx + 2 * u, fy, fx + 10 * u, fy + 6 * u);
  SelectObject(dc, yellow);
  Rectangle(dc, fx, fy + 3 * u, fx + 12 * u, fy + 8 * u);
  // The glass.
  const double a = 6.283185307179586 * frame / kFinderFrames;
  // The centre runs on an ellipse 3.5 units wide and 2 high to each side. Frame 0 is at the right,
  // frame 15 at the left; frame 30 would equal frame 0, so the loop has no jump.
  const int cx = fx + 6 * u + static_cast<int>(std::lround(3.5 * u * std::cos(a)));
  const int cy = fy + 3 * u + static_cast<int>(std::lround(2.0 * u * std::sin(a)));
  const int rad = 2 * u;
  HPEN handle = CreatePen(PS_SOLID, std::max(2, u), RGB(64, 64, 64));
  SelectObject(dc, handle);
  // The handle starts near the rim at the lower right and is drawn before the lens, which covers
  // its inner end.
  MoveToEx(dc, cx + rad * 7 / 10, cy + rad * 7 / 10, nullptr);
  LineTo(dc, cx + rad * 2, cy + rad * 2);
  HPEN rim = CreatePen(PS_SOLID, std::max(1, u / 2), RGB(32, 32, 32));
  SelectObject(dc, rim);
  HBRUSH lens = CreateSolidBrush(RGB(200, 228, 255));
  SelectObject(dc, lens);
  Ellipse(dc, cx - rad, cy - rad, cx + rad + 1, cy + rad + 1);
  // The old pen and brush go back first, because an object still selected into a DC must not be
  // deleted.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  for (HGDIOBJ o : {HGDIOBJ(yellow), HGDIOBJ(dark), HGDIOBJ(line), HGDIOBJ(handle), HGDIOBJ(rim),
                    HGDIOBJ(lens)})
    DeleteObject(o);
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  // Drawn aside and copied whole: no flicker while it plays.
  HDC mem = CreateCompatibleDC(dc);
  // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible with
  // it would have no colours.
  HBITMAP bmp = CreateCompatibleBitmap(dc, r.right, r.bottom);
  if (mem && bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    const State* s = StateOf(h);
    Draw(mem, r, s ? s->frame : 0);
    BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
  }
  if (bmp) DeleteObject(bmp);
  if (mem) DeleteDC(mem);
  EndPaint(h, &ps);
}

// ACN_STOP goes out only if a play was really running. The state is settled before Notify and not
// touched after it, so the parent may start a new play from its handler.
void StopPlaying(HWND h, State* s, bool notify) {
  KillTimer(h, kTimerId);
  const bool was = s->playing;
  s->playing = false;
  if (was && notify) Notify(h, ACN_STOP);
}

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  State* s = StateOf(h);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new State));
      break;
    case WM_NCDESTROY:
      KillTimer(h, kTimerId);
      delete s;
      SetWindowLongPtrA(h, GWLP_USERDATA, 0);
      break;
    case WM_PAINT:
      Paint(h);
      return 0;
    // Draw fills the whole background itself; erasing first would flicker.
    case WM_ERASEBKGND:
      return 1;
    case ACM_PLAY: {
      if (!s) return FALSE;
      int first = LOWORD(lp), last = HIWORD(lp);
      if (last == 0xFFFF || last >= kFinderFrames) last = kFinderFrames - 1;
      if (first > last) return FALSE;
      // A restart is silent: the play it replaces sends no ACN_STOP.
      StopPlaying(h, s, false);
      s->first = first;
      s->last = last;
      s->frame = first;
      // 3 plays leave 2 after this one; 0 or a negative count plays for ever.
      s->repeats = static_cast<int>(wp) <= 0 ? -1 : static_cast<int>(wp) - 1;
      InvalidateRect(h, nullptr, FALSE);
      // A single frame is shown and not played.
      if (first == last && wp == 1) return TRUE;
      s->playing = true;
      SetTimer(h, kTimerId, kFrameMs, nullptr);
      Notify(h, ACN_START);
      return TRUE;
    }
    case ACM_STOP:
      if (s) StopPlaying(h, s, true);
      return TRUE;
    case WM_TIMER:
      // A tick already queued when the timer was killed can still arrive, and is dropped here.
      if (!s || wp != kTimerId || !s->playing) return 0;
      // With frames 0 to 2 and repeats 1 the frames run 0, 1, 2, 0, 1, 2; the next tick stops the
      // play and the last frame stays in view.
      if (s->frame < s->last) {
        ++s->frame;
      } else if (s->repeats != 0) {
        if (s->repeats > 0) --s->repeats;
        s->frame = s->first;
      } else {
        StopPlaying(h, s, true);
        return 0;
      }
      InvalidateRect(h, nullptr, FALSE);
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace

HWND MakeFinderAnimation(HWND parent, int x, int y, int w, int h, int id) {
  // Runs once per process; a failed registration is remembered too, and every later call returns
  // null.
  static const ATOM registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    return RegisterClassA(&wc);
  }();
  if (!registered) return nullptr;
  return CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleA(nullptr), nullptr);
}

}  // namespace ui
