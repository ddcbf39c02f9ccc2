// The small dialog that adds or edits one ignore entry: a text field, a browse button, "&Ok" and
// "&Close". Modal.
#pragma once

#include <string>

#include "ui/dialogs.h"
#include "ui/window.h"

class Tfiletypeform : public ui::Window {
 public:
  // caption: "Add file type" or "Edit file type". True when the user ended with an accepted
  // "&Ok"; the text is then in *text.
  bool ShowModal(HWND owner, const char* caption, ui::Dialogs& dialogs, std::string* text);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void okbtnClick();
  void browsebtnClick();

  ui::Dialogs* dialogs_ = nullptr;
  HWND edit_ = nullptr;
  std::string text_;
  bool done_ = false;
  bool accepted_ = false;
};

// Whether an ignore entry would exclude everything and is refused.
bool IsSillyIgnoreEntry(const std::string& text);
