// The one way the program asks or tells the user something. The GUI service shows message boxes;
// the silent service answers on its own so that a run without windows never blocks.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

namespace ui {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message with the application's title and an OK button.
  virtual void Message(const std::string& text) = 0;
  // A question with its own caption; true for Yes.
  virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
};

// Boxes owned by the given window (may be null), titled with the application's title.
std::unique_ptr<Dialogs> MakeWindowDialogs(HWND owner, std::string app_title);
// For silent runs: messages are still shown (they end the run), every question is answered No
// without being shown.
std::unique_ptr<Dialogs> MakeSilentDialogs(HWND owner, std::string app_title);

// The system's open or save file box. *path gives the starting name and receives the chosen one;
// false when the user cancels. filter is in the system's double-zero-terminated form.
bool BrowseForFile(HWND owner, bool save, const char* filter, const char* title, DWORD flags,
                   std::string* path);

}  // namespace ui
