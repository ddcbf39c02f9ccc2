// The launcher's window: the background with four drawn buttons, their hover and press drawing,
// the keyboard accelerators and the four actions.
#pragma once
#include <windows.h>

#include <string>

#include "dib_resource_win.h"
#include "handles_win.h"
#include "launcher_rules.h"

namespace cdstart {

struct MenuButton {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int text_id = 0;
  DibResource normal, hover, pressed;
};

class Launcher {
 public:
  explicit Launcher(HINSTANCE instance) : instance_(instance) {}
  // Start-up to the end of the message loop; the result is the program's exit code.
  int Run(int show_command);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);

  void OnCreate();
  void OnPaint();
  void OnMouseMove(int x, int y);
  void OnLeftButtonDown(int x, int y);
  void OnLeftButtonUp(int x, int y);
  LRESULT OnPaletteChange();

  int HitTest(int x, int y) const;
  void DrawButtonText(HDC dc, int index, COLORREF colour, bool pressed);
  void SelectBackgroundPalette(HDC dc);

  void RunMenuAction(int index);
  void InstallSuite();
  void InstallAntivirus();
  void BrowseCd();
  int CheckAntivirusFirst(uint32_t major, uint32_t minor);
  void WriteResumeShortcut(bool esd);

  std::string LoadText(int id, int size = 256) const;
  void ErrorBox(int text_id);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HACCEL accelerators_ = nullptr;
  int button_count_ = 0;
  GdiHandle<HFONT> font_;
  int hover_ = -1;
  KernelHandle suite_setup_;  // the suite setup started last, while it may still run
  DibResource background_;
  MenuButton buttons_[kButtonCount];
};

}  // namespace cdstart
