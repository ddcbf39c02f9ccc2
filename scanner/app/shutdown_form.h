// The window shown while the log is maintained at shutdown: borderless and centred, one line of
// text over a progress bar.
#pragma once

#include "ui/controls.h"
#include "ui/window.h"

class Tshutdownform : public ui::Window {
 public:
  bool Create(HWND owner);
  void Show();
  ui::ProgressBar& progress() { return progress_; }

 private:
  ui::ProgressBar progress_;
};
