/*
 * Shows message boxes, yes/no questions, a one-line input box and the system's file box. The two
 * Make functions hand out one service in two forms: the silent one inherits the message box but
 * answers the questions itself. Input puts an InputBox on the stack and runs it. The box's message
 * handler only sets flags; RunModal returns once done_ is set, and Run then reads the text and
 * destroys the window.
 */
#include "ui/dialogs.h"

#include <commdlg.h>

#include <utility>

#include "ui/controls.h"
#include "ui/modal.h"
#include "ui/window.h"

namespace ui {
namespace {

// The input box: a prompt, a text field with the proposal, "&Ok" and "&Cancel". Modal.
class InputBox : public Window {
 public:
  // *value is the proposal on entry and changes only on Ok; a window that cannot be created gives
  // the same false as Cancel. The flags are not reset here, so one object serves one run.
  bool Run(HWND owner, const std::string& caption, const std::string& prompt, std::string* value) {
    constexpr int kClientW = 300, kClientH = 96;
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    SIZE outer = OuterSize(kClientW, kClientH, kStyle, WS_EX_DLGMODALFRAME, false);
    POINT at = CentredOnScreen(outer.cx, outer.cy);
    if (!CreateWindowObject("TarnexInputBox", caption.c_str(), kStyle,
                            WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, at.x, at.y, outer.cx,
                            outer.cy, owner))
      return false;
    MakeLabel(hwnd(), prompt.c_str(), 10, 10, kClientW - 20, 16, 0, SS_NOPREFIX);
    edit_ = MakeEdit(hwnd(), value->c_str(), 10, 30, kClientW - 20, 22, 100);
    // Enter presses this default button and Escape sends IDCANCEL, so both keys reach
    // HandleMessage as commands. The buttons span 130 to 205 and 215 to 290 of the 300 wide client
    // area.
    MakeControl(hwnd(), "BUTTON", "&Ok", WS_TABSTOP | BS_DEFPUSHBUTTON, kClientW - 170, 62, 75,
                25, IDOK);
    MakeButton(hwnd(), "&Cancel", kClientW - 85, 62, 75, 25, IDCANCEL);
    SendMessageA(edit_, EM_SETSEL, 0, -1);
    SetFocus(edit_);
    RunModal(hwnd(), owner, &done_);
    // The field is destroyed with its parent, so its text must be read before DestroyWindow.
    if (accepted_) *value = WindowText(edit_);
    DestroyWindow(hwnd());
    return accepted_;
  }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
      accepted_ = LOWORD(wp) == IDOK;
      done_ = true;
      return 0;
    }
    // Default handling would destroy the window while the loop still runs; here the loop just
    // ends, with accepted_ still false as for Cancel.
    if (msg == WM_CLOSE) {
      done_ = true;
      return 0;
    }
    return DefaultProc(msg, wp, lp);
  }

 private:
  HWND edit_ = nullptr;
  bool done_ = false;
  bool accepted_ = false;
};

class WindowDialogs : public Dialogs {
 public:
  WindowDialogs(HWND owner, std::string title) : owner_(owner), title_(std::move(title)) {}
  void Message(const std::string& text) override {
    MessageBoxA(Owner(), text.c_str(), title_.c_str(), MB_OK);
  }
  bool Confirm(const std::string& caption, const std::string& text) override {
    return MessageBoxA(Owner(), text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  bool Input(const std::string& caption, const std::string& prompt, std::string* value) override {
    InputBox box;
    return box.Run(Owner(), caption, prompt, value);
  }

 private:
  // The box belongs to the window the user is working in, usually a modal form over the owner.
  HWND Owner() const {
    // Null when no window of this thread is active.
    HWND active = GetActiveWindow();
    return active ? active : owner_;
  }
  HWND owner_;
  std::string title_;
};

class SilentDialogs : public WindowDialogs {
 public:
  using WindowDialogs::WindowDialogs;
  bool Confirm(const std::string&, const std::string&) override { return false; }
  bool Input(const std::string&, const std::string&, std::string*) override { return false; }
};

}  // namespace

std::unique_ptr<Dialogs> MakeWindowDialogs(HWND owner, std::string app_title) {
  return std::make_unique<WindowDialogs>(owner, std::move(app_title));
}

std::unique_ptr<Dialogs> MakeSilentDialogs(HWND owner, std::string app_title) {
  return std::make_unique<SilentDialogs>(owner, std::move(app_title));
}

bool BrowseForFile(HWND owner, bool save, const char* filter, const char* title, DWORD flags,
                   std::string* path) {
  char file[MAX_PATH] = "";
  lstrcpynA(file, path->c_str(), MAX_PATH);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | flags;
  // Cancel and a failed call both end here, with *path unchanged.
  if (!(save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn))) return false;
  *path = file;
  return true;
}

}  // namespace ui
