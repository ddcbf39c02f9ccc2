// The splash window of the start-up: borderless, centred, hourglass cursor; the product picture,
// a one-line status text and the database progress bar.
#pragma once

#include <string>

#include "ui/controls.h"
#include "ui/window.h"

class Tsplashform : public ui::Window {
 public:
  bool Create(HWND owner);
  void Show();
  void SetStatusText(const std::string& text);
  ui::ProgressBar& progress() { return progress_; }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  HWND status_ = nullptr;
  ui::ProgressBar progress_;
};
