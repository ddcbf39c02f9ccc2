/*
 * Ties a C++ object to a Win32 window and supplies small sizing and message-pump helpers.
 * CreateWindowObject passes the object through the creation parameter, Trampoline stores it in the
 * window's user data at WM_NCCREATE, and later messages reach the virtual HandleMessage through
 * it. The link is cut from whichever side ends first.
 */
#include "ui/window.h"

#include <string>

namespace ui {

Window::~Window() {
  if (hwnd_) {
    // The derived part is already gone here. Clearing the link first sends the messages of
    // DestroyWindow to DefWindowProcA instead of this half-destroyed object.
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

bool Window::CreateWindowObject(const char* class_name, const char* title, DWORD style,
                                DWORD ex_style, int x, int y, int w, int h, HWND parent, HMENU menu,
                                HCURSOR cursor) {
  // The system keeps the registrations (nothing of ours is shared between callers). The class
  // keeps the name it is given: other programs and the tests find our windows by it. Each form
  // has a class of its own, so the cursor asked for is that class's cursor.
  HINSTANCE inst = GetModuleHandleA(nullptr);
  const std::string name = class_name;
  WNDCLASSA existing{};
  if (!GetClassInfoA(inst, name.c_str(), &existing)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Trampoline;
    wc.hInstance = inst;
    wc.hCursor = cursor ? cursor : LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconA(inst, "MAINICON");
    wc.lpszClassName = name.c_str();
    if (!RegisterClassA(&wc)) return false;
  }
  return CreateWindowExA(ex_style, name.c_str(), title, style, x, y, w, h, parent, menu, inst,
                         this) != nullptr;
}

LRESULT Window::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  return DefaultProc(msg, wp, lp);
}

LRESULT CALLBACK Window::Trampoline(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* self = nullptr;
  if (msg == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    // Set before CreateWindowExA returns, so handlers of WM_CREATE can already use hwnd().
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
  // linked yet.
  if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    LRESULT r = self->HandleMessage(msg, wp, lp);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    // Nothing of the object is touched after Destroyed(), and the result was saved beforehand.
    self->Destroyed();
    return r;
  }
  return self->HandleMessage(msg, wp, lp);
}

SIZE OuterSize(int client_w, int client_h, DWORD style, DWORD ex_style, bool has_menu) {
  RECT r{0, 0, client_w, client_h};
  AdjustWindowRectEx(&r, style, has_menu ? TRUE : FALSE, ex_style);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

POINT CentredOnScreen(int w, int h) {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return POINT{work.left + (work.right - work.left - w) / 2,
               work.top + (work.bottom - work.top - h) / 2};
}

void ProcessMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The quit message is posted again so that the outer message loop sees it and ends too.
      PostQuitMessage(int(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace ui
