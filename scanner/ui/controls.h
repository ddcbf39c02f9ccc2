// Child controls used by the forms: plain Win32 controls made at design positions, and the small
// widgets the forms need (tool bar with captioned images, check-mark list, status light,
// progress bar, one-shot timer, hints, clipboard).
#pragma once
#include <windows.h>
// The common controls need the base declarations first.
#include <commctrl.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ui/handles.h"

namespace ui {

// A child control with the dialog font. Its id is also its menu handle.
HWND MakeControl(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w,
                 int h, int id = 0, DWORD ex_style = 0);
HWND MakeButton(HWND parent, const char* text, int x, int y, int w, int h, int id);
HWND MakeCheckBox(HWND parent, const char* text, int x, int y, int w, int h, int id);
HWND MakeLabel(HWND parent, const char* text, int x, int y, int w, int h, int id = 0,
               DWORD extra_style = 0);
HWND MakeGroupBox(HWND parent, const char* text, int x, int y, int w, int h);
HWND MakeEdit(HWND parent, const char* text, int x, int y, int w, int h, int id,
              DWORD extra_style = 0);
// Horizontal etched line.
HWND MakeBevel(HWND parent, int x, int y, int w);

// Widens buttons to fit their captions (with the frame's margins), each at least min_w wide and
// all of one width; each keeps its left edge, or its centre with keep_centre.
void FitButtons(std::initializer_list<HWND> buttons, int min_w, bool keep_centre = false);
// The width the text takes in the control's font (a "&" marks a mnemonic and takes no room).
int TextWidth(HWND control, const std::string& text);

std::string WindowText(HWND h);
bool IsChecked(HWND button);
void SetChecked(HWND button, bool on);

// Tool bar whose buttons show a caption under an image.
class ToolBar {
 public:
  struct Button {
    int id;
    const char* caption;
    int std_image;  // index into the system's large standard images (STD_...)
  };
  HWND Create(HWND parent, int button_w, int button_h, const std::vector<Button>& buttons);
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// Owner-drawn list box with a check mark per line. A click on a line, or the space bar, toggles
// the line's mark. The mark is kept in the line's item data (1 checked, 0 not), so other programs
// can read it with LB_GETITEMDATA.
class CheckListBox {
 public:
  HWND Create(HWND parent, int x, int y, int w, int h, int id, HFONT font);
  HWND hwnd() const { return hwnd_; }
  void Clear();
  int Add(const std::string& text);
  int Count() const;
  bool Checked(int i) const;
  void SetChecked(int i, bool on);
  // The owner forwards these two to the list.
  void MeasureItem(MEASUREITEMSTRUCT* mi) const;
  void DrawItem(const DRAWITEMSTRUCT* di) const;

 private:
  static LRESULT CALLBACK SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  WNDPROC base_ = nullptr;
};

// A round light, lit or dark. Its window text is "on" or "off" for readers outside the program.
class StatusLight {
 public:
  HWND Create(HWND parent, int x, int y, int size, COLORREF lit_colour, int id);
  void SetLit(bool on);
  bool lit() const { return lit_; }
  HWND hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  HWND hwnd_ = nullptr;
  COLORREF colour_ = 0;
  bool lit_ = false;
};

// Progress bar that keeps its own position and redraws only when the shown fraction changes, so
// that a caller may step it once per line of a large file without slowing down.
class ProgressBar {
 public:
  HWND Create(HWND parent, int x, int y, int w, int h, int id = 0);
  void SetMax(long long max);
  void StepBy(long long delta);
  void SetPosition(long long pos);
  long long position() const { return pos_; }
  HWND hwnd() const { return hwnd_; }

 private:
  void Show();
  static constexpr int kSteps = 1000;  // resolution of the bar itself
  HWND hwnd_ = nullptr;
  long long max_ = 100, pos_ = 0;
  int shown_ = -1;
};

// A WM_TIMER timer of one window; killed when stopped or destroyed.
class Timer {
 public:
  Timer() = default;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { Stop(); }
  void Start(HWND owner, UINT_PTR id, UINT interval_ms);
  void Stop();
  bool running() const { return owner_ != nullptr; }

 private:
  HWND owner_ = nullptr;
  UINT_PTR id_ = 0;
};

// Hover hints of the controls of one window.
class Hints {
 public:
  void Create(HWND owner);
  void Add(HWND control, const char* text);

 private:
  HWND tip_ = nullptr;
  HWND owner_ = nullptr;
};

// Puts text on the clipboard; false when the clipboard cannot be had.
bool CopyToClipboard(HWND owner, const std::string& text);

// A pop-up menu with one "&Copy to Clipboard" item; returns true when it was chosen.
bool CopyMenuChosen(HWND owner, POINT screen_pt);

}  // namespace ui
