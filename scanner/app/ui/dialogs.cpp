/*
 * Implements the message and question services with system message boxes, plus a wrapper for the
 * common file dialogs. The silent variant inherits Message unchanged and replaces only Confirm, so
 * callers use both through the same interface. The factories hand ownership to the caller.
 */
#include "ui/dialogs.h"

#include <commdlg.h>

#include <utility>

namespace ui {
namespace {

class WindowDialogs : public Dialogs {
 public:
  WindowDialogs(HWND owner, std::string title) : owner_(owner), title_(std::move(title)) {}
  void Message(const std::string& text) override {
    MessageBoxA(Owner(), text.c_str(), title_.c_str(), MB_OK);
  }
  bool Confirm(const std::string& caption, const std::string& text) override {
    return MessageBoxA(Owner(), text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
  }

 private:
  // The box belongs to the window the user is working in, usually a modal form over the owner.
  HWND Owner() const {
    // GetActiveWindow sees only windows of the calling thread; it gives null when none of them is
    // active, and then the stored owner serves.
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
  // Copies at most 259 characters and the terminator, so a longer starting name is cut.
  lstrcpynA(file, path->c_str(), MAX_PATH);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = title;
  // OFN_NOCHANGEDIR keeps browsing from moving the process's current directory, on which relative
  // paths depend.
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | flags;
  // On cancel or a dialog error, *path keeps its old value.
  if (!(save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn))) return false;
  *path = file;
  return true;
}

}  // namespace ui
