// The program's own "finding files" animation: a magnifying glass circling over a folder, drawn
// in whatever size the control has, so that it is whole at any size (the system's clips are
// larger than the scan window's place for them and were cut to a piece of a word).
//
// It speaks the animation control's messages, so that a form treats it as one: ACM_PLAY (wParam
// repeats, -1 for ever; lParam MAKELONG(first, last) frame, 0xFFFF for the last), ACM_STOP, and
// WM_COMMAND with ACN_START / ACN_STOP to the parent. It has kFrames frames.
#pragma once
#include <windows.h>

namespace ui {

constexpr int kFinderFrames = 30;

// Registers the class once and makes the control.
HWND MakeFinderAnimation(HWND parent, int x, int y, int w, int h, int id);

}  // namespace ui
