#include "ui/window.h"

#include <string>

namespace ui {
namespace {

std::function<void(const std::string&)>& FailureLog() {
  static std::function<void(const std::string&)> log;
  return log;
}

// "message 0x0111 to a window of class Trtechsup", for the log (no allocation: it is made
// while a failure, perhaps of memory, is being handled).
struct MessageWhere {
  MessageWhere(HWND hwnd, UINT msg) {
    char cls[64] = "";
    if (hwnd) GetClassNameA(hwnd, cls, sizeof cls);
    wsprintfA(text, "message 0x%04X to a window of class %.60s", msg, cls[0] ? cls : "?");
  }
  char text[128];
};

}  // namespace

void SetFailureLog(std::function<void(const std::string&)> log) {
  FailureLog() = std::move(log);
}

void ReportCurrentFailure(HWND owner, const char* where) noexcept {
  // One box in a run: a handler that fails on every message (a paint) must not bury the user
  // in boxes, and the box's own message loop runs handlers that may fail again.
  static bool shown = false;
  char reason[160] = "unknown failure";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    lstrcpynA(reason, "not enough memory", sizeof reason);
  } catch (const std::exception& e) {
    lstrcpynA(reason, e.what(), sizeof reason);
  } catch (...) {
  }
  try {
    if (FailureLog()) FailureLog()(std::string("FAILURE: ") + where + ": " + reason);
  } catch (...) {
    // The log itself could not be written: the box below still tells the user.
  }
  if (shown) return;
  shown = true;
  char text[512];
  wsprintfA(text,
            "An operation could not be completed (%.200s) and was abandoned.\n\n"
            "The program goes on; the details are in the session log.",
            reason);
  MessageBoxA(owner && IsWindow(owner) ? owner : nullptr, text, "Tarnex",
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

Window::~Window() {
  if (hwnd_) {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

bool Window::CreateWindowObject(const char* class_name, const char* title, DWORD style,
                                DWORD ex_style, int x, int y, int w, int h, HWND parent, HMENU menu,
                                HCURSOR cursor) {
  // The system keeps the registrations (nothing of ours is shared between callers). A class is
  // registered with the cursor of its first window; a later window of the class that asks for
  // another cursor gets a class of its own, named after both.
  HINSTANCE inst = GetModuleHandleA(nullptr);
  const HCURSOR wanted = cursor ? cursor : LoadCursor(nullptr, IDC_ARROW);
  std::string name = class_name;
  WNDCLASSA existing{};
  if (GetClassInfoA(inst, name.c_str(), &existing) && existing.hCursor != wanted) {
    char suffix[32];
    wsprintfA(suffix, ":%p", static_cast<void*>(wanted));
    name += suffix;
  }
  if (!GetClassInfoA(inst, name.c_str(), &existing)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Trampoline;
    wc.hInstance = inst;
    wc.hCursor = wanted;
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
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
  // The boundary: what a handler throws ends here, logged and shown, and the message counts as
  // handled (0; for WM_NCCREATE that refuses the window).
  LRESULT r = 0;
  try {
    r = self->HandleMessage(msg, wp, lp);
  } catch (...) {
    ReportCurrentFailure(hwnd, MessageWhere(hwnd, msg).text);
  }
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    try {
      self->Destroyed();
    } catch (...) {
      ReportCurrentFailure(nullptr, MessageWhere(nullptr, msg).text);
    }
  }
  return r;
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
      PostQuitMessage(int(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace ui
