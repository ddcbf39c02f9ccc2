// A modal box asking for one line of text: caption, prompt, an edit with the default text, Ok and
// Cancel. Cancel gives the default back, as the input boxes of the support request expect.
#pragma once
#include <windows.h>

#include <string>

#include "ui/window.h"

class Tinputbox : public ui::Window {
 public:
  std::string InputBox(HWND owner, const std::string& caption, const std::string& prompt,
                       const std::string& default_text);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  HWND edit_ = nullptr;
  bool done_ = false;
  bool ok_ = false;
  std::string text_;
};
