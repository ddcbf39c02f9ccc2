// The about box: the product picture, a few lines of text and an Ok button. Modal.
#pragma once

#include "ui/window.h"

class Taboutbox : public ui::Window {
 public:
  void ShowModal(HWND owner);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  bool done_ = false;
};
