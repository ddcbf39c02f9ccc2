// A small window for the harness self-test: "Press" writes into a label; "Ask" shows a question
// box and writes the answer.
#include <windows.h>

#include <string>

namespace {
// Control ids, passed as the child windows' menu handles and returned in the low word of
// WM_COMMAND's wParam.
constexpr int kPress = 100, kLabel = 101, kAsk = 102;
int presses = 0;

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      CreateWindowA("BUTTON", "Press", WS_CHILD | WS_VISIBLE, 10, 10, 80, 25, h, HMENU(kPress),
                    nullptr, nullptr);
      CreateWindowA("BUTTON", "Ask", WS_CHILD | WS_VISIBLE, 100, 10, 80, 25, h, HMENU(kAsk),
                    nullptr, nullptr);
      CreateWindowA("STATIC", "waiting", WS_CHILD | WS_VISIBLE, 10, 45, 200, 20, h, HMENU(kLabel),
                    nullptr, nullptr);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == kPress) {
        // Incremented before formatting, so the first click shows "pressed 1".
        SetDlgItemTextA(h, kLabel, ("pressed " + std::to_string(++presses)).c_str());
      } else if (LOWORD(wp) == kAsk) {
        // Blocks here until the box is answered, so the label keeps its old text meanwhile.
        int r = MessageBoxA(h, "Proceed?", "Question", MB_YESNO);
        // "?" covers other results, such as 0 when the box could not be shown.
        SetDlgItemTextA(h, kLabel, r == IDYES ? "answer: yes" : r == IDNO ? "answer: no" : "?");
      }
      return 0;
    case WM_DESTROY:
      // Posts WM_QUIT, which makes GetMessageA return 0 and ends the loop in WinMain.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}
}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = inst;
  wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  wc.lpszClassName = "SuiteSelfTest";
  RegisterClassA(&wc);
  // WM_CREATE is handled inside this call, so the controls exist once it returns.
  HWND h = CreateWindowA("SuiteSelfTest", "Harness self-test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                         50, 50, 300, 140, nullptr, nullptr, inst, nullptr);
  if (!h) return 1;
  MSG m;
  // Comparing with 0 also ends the loop on GetMessageA's error result, -1.
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
