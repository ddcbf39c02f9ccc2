/*
 * Runs a small modal dialog for editing one text entry. ShowModal fills the field from the
 * caller's string and waits in RunModal until a handler sets done_. Only okbtnClick also sets
 * accepted_, so closing the window any other way leaves the caller's string unchanged.
 */
#include "filetype_form.h"

#include "form_ids.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/modal.h"

namespace {
constexpr int kClientW = 300, kClientH = 78;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
}  // namespace

// Only these two exact texts are refused; "*.exe" or "*.*" with a trailing blank passes.
bool IsSillyIgnoreEntry(const std::string& text) {
  return text == "*" || text == "*.*";
}

bool Tfiletypeform::ShowModal(HWND owner, const char* caption, ui::Dialogs& dialogs,
                              std::string* text) {
  dialogs_ = &dialogs;
  SIZE outer = ui::OuterSize(kClientW, kClientH, kStyle, WS_EX_DLGMODALFRAME, false);
  POINT at = ui::CentredOnScreen(outer.cx, outer.cy);
  if (!CreateWindowObject(TARNEX_FILETYPE_CLASS, caption, kStyle,
                          WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, at.x, at.y, outer.cx, outer.cy,
                          owner))
    return false;
  edit_ = ui::MakeEdit(hwnd(), text->c_str(), 10, 12, 246, 22, kIdFileTypeText);
  ui::MakeButton(hwnd(), "...", 262, 12, 28, 22, kIdFileTypeBrowse);
  ui::MakeControl(hwnd(), "BUTTON", "&Ok", WS_TABSTOP | BS_DEFPUSHBUTTON, 134, 46, 75, 25, IDOK);
  ui::MakeButton(hwnd(), "&Close", 215, 46, 75, 25, IDCANCEL);
  SetFocus(edit_);
  ui::RunModal(hwnd(), owner, &done_);
  DestroyWindow(hwnd());
  if (accepted_) *text = text_;
  return accepted_;
}

void Tfiletypeform::okbtnClick() {
  std::string text = ui::WindowText(edit_);
  if (IsSillyIgnoreEntry(text)) {
    dialogs_->Message("I think that would be rather silly, don't you?");
    // Returns with done_ still false, so the dialog stays open and the entry can be corrected.
    return;
  }
  // Copied now because the edit field is gone by the time ShowModal hands the text back, after
  // DestroyWindow.
  text_ = text;
  accepted_ = true;
  done_ = true;
}

void Tfiletypeform::browsebtnClick() {
  std::string file;
  // The chosen file replaces the whole field, but it is accepted only through okbtnClick.
  if (ui::BrowseForFile(hwnd(), false, "All files (*.*)\0*.*\0", nullptr, 0, &file)) {
    SetWindowTextA(edit_, file.c_str());
  }
}

LRESULT Tfiletypeform::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          okbtnClick();
          break;
        case IDCANCEL:
          done_ = true;
          break;
        case kIdFileTypeBrowse:
          browsebtnClick();
          break;
      }
      return 0;
    case WM_CLOSE:
      done_ = true;
      return 0;
  }
  return DefaultProc(msg, wp, lp);
}
