// Base of every window of the program: one window procedure maps the HWND to its C++ object
// (stored at WM_NCCREATE) and forwards each message to the object's HandleMessage.
//
// That procedure is also the boundary of every handler: no exception unwinds through the
// system's frames. A handler that fails (out of memory, a bug) is abandoned, the failure is
// written to the session log and the first one of the run is shown in a message box; the window
// goes on. Handlers the system calls by other roads (a socket window's procedure) use Guarded.
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <new>
#include <string>

namespace ui {

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND hwnd() const { return hwnd_; }

 protected:
  // Registers the class once (per name) and creates the window bound to this object.
  bool CreateWindowObject(const char* class_name, const char* title, DWORD style, DWORD ex_style,
                          int x, int y, int w, int h, HWND parent, HMENU menu = nullptr,
                          HCURSOR cursor = nullptr);
  // Messages this object does not handle go to DefaultProc.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd_, msg, wp, lp); }
  // Called after WM_NCDESTROY; the HWND is gone.
  virtual void Destroyed() {}

 private:
  static LRESULT CALLBACK Trampoline(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND hwnd_ = nullptr;
};

// Where the failures of handlers are written (the main window sets its session log); none: they
// are only shown.
void SetFailureLog(std::function<void(const std::string&)> log);
// From a catch block: logs the exception being handled (`where` says which handler failed) and
// shows the first failure of the run. Never throws.
void ReportCurrentFailure(HWND owner, const char* where) noexcept;

// Runs a handler; a failure is reported and `failed` returned instead.
template <typename F, typename R>
R Guarded(HWND owner, const char* where, F&& handler, R failed) noexcept {
  try {
    return handler();
  } catch (...) {
    ReportCurrentFailure(owner, where);
  }
  return failed;
}

// Window size for a wanted client size, with this style and menu.
SIZE OuterSize(int client_w, int client_h, DWORD style, DWORD ex_style, bool has_menu);
// Top-left corner that centres a window of this size on the screen's work area.
POINT CentredOnScreen(int w, int h);
// Lets pending window messages run (the program's long work calls this at fixed points).
void ProcessMessages();

}  // namespace ui
