// Modal run of a form: the owner is disabled while the form's own message loop runs, as a
// dialog box would do, and re-enabled before the form goes away.
#pragma once
#include <windows.h>

namespace ui {

// Runs messages until *done is set or the form window is gone. Dialog keys (Tab, Enter, Esc)
// work in the form.
void RunModal(HWND form, HWND owner, const bool* done);

}  // namespace ui
