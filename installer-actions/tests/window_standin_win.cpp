// Stand-in for the suite's component windows: creates top-level windows of the classes and titles
// given and appends every message of interest to a log, one line "class|title|message" each.
// Usage: window_standin LOGFILE CLASS|TITLE|close-stay-or-renew ...
// A "close" window goes on WM_CLOSE; a "renew" one goes and leaves a new window of its class and
// title in its place; the program ends when its last window is gone, or after a minute at most.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string g_log;
int g_windows = 0;

enum OnClose : LONG_PTR { kStay, kClose, kRenew };

struct WindowRequest {
  std::string window_class, title;
  OnClose on_close = kStay;
};

HWND MakeWindow(const WindowRequest& want) {
  HWND window = CreateWindowA(want.window_class.c_str(), want.title.c_str(), WS_OVERLAPPED, 0, 0,
                              100, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) return nullptr;
  SetWindowLongPtrA(window, GWLP_USERDATA, want.on_close);
  ++g_windows;
  return window;
}

void Record(HWND window, UINT message) {
  char cls[128] = {}, title[128] = {};
  GetClassNameA(window, cls, sizeof cls);
  GetWindowTextA(window, title, sizeof title);
  if (FILE* file = std::fopen(g_log.c_str(), "a")) {
    std::fprintf(file, "%s|%s|0x%04X\n", cls, title, message);
    std::fclose(file);
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_USER + 2000:
    case WM_USER + 2010:
    case WM_QUIT:
      Record(window, message);
      return 0;
    case WM_CLOSE: {
      Record(window, message);
      const LONG_PTR on_close = GetWindowLongPtrA(window, GWLP_USERDATA);
      if (on_close == kRenew) {
        char cls[128] = {}, title[128] = {};
        GetClassNameA(window, cls, sizeof cls);
        GetWindowTextA(window, title, sizeof title);
        MakeWindow({cls, title, kRenew});
      }
      if (on_close != kStay) DestroyWindow(window);
      return 0;
    }
    case WM_DESTROY:
      if (--g_windows == 0) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc < 3) return 2;
  g_log = __argv[1];
  for (int i = 2; i < __argc; ++i) {
    const std::string arg = __argv[i];
    const size_t first = arg.find('|'), second = arg.rfind('|');
    if (first == std::string::npos || second == first) return 2;
    const std::string how = arg.substr(second + 1);
    WindowRequest want{arg.substr(0, first), arg.substr(first + 1, second - first - 1),
                       how == "close"   ? kClose
                       : how == "renew" ? kRenew
                                        : kStay};
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = want.window_class.c_str();
    RegisterClassA(&wc);  // fails harmlessly for a class registered already
    if (!MakeWindow(want)) return 3;
  }
  SetTimer(nullptr, 0, 60000, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && !msg.hwnd) break;
    DispatchMessageA(&msg);
  }
  return 0;
}
