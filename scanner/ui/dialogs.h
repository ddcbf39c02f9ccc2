// The GUI versions of the dialog service (platform/dialogs.h, where the window-free interface and
// its silent and console versions live): message boxes and an input box.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "platform/dialogs.h"

namespace ui {

using Dialogs = platform::Dialogs;

// Boxes owned by the given window (may be null), titled with the application's title.
std::unique_ptr<Dialogs> MakeWindowDialogs(HWND owner, std::string app_title);
// For silent runs: messages are still shown (they end the run), every question is answered No
// and every input cancelled without being shown.
std::unique_ptr<Dialogs> MakeSilentDialogs(HWND owner, std::string app_title);

// The system's open or save file box. *path gives the starting name and receives the chosen one;
// false when the user cancels. filter is in the system's double-zero-terminated form.
bool BrowseForFile(HWND owner, bool save, const char* filter, const char* title, DWORD flags,
                   std::string* path);

}  // namespace ui
