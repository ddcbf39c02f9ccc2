// The mail preview: a read-only memo filled line by line, and an Ok button.
#pragma once
#include <windows.h>

#include <string>

#include "ui/window.h"

class Tpreview : public ui::Window {
 public:
  Tpreview();
  ~Tpreview() override;
  // Creates the (hidden) window with an empty memo.
  bool Create(HWND owner);
  void AddLine(const std::string& text);
  // Shows the window modally; it is destroyed when it closes.
  void ShowModal(HWND owner);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  HWND Memo1_ = nullptr;
  HFONT font_ = nullptr;
  std::string text_;
  bool done_ = false;
};
