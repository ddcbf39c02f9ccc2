// The boundary of the window-procedure trampoline, in this process: a handler that throws is
// abandoned, its failure logged, the first failure of the run shown in one message box (answered
// here from a second thread as a user would), and the window goes on handling messages, whether
// they come through SendMessage or the message loop.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "ui/window.h"
#include "ui_driver.h"

namespace {

constexpr UINT kOutOfMemory = WM_APP + 1, kLogicError = WM_APP + 2, kAnswer = WM_APP + 3;

class Thrower : public ui::Window {
 public:
  bool Create() {
    return CreateWindowObject("TarnexBoundaryTest", "boundary", WS_OVERLAPPEDWINDOW, 0, 0, 0, 200,
                              100, nullptr);
  }
  int handled = 0;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case kOutOfMemory:
        ++handled;
        throw std::bad_alloc();
      case kLogicError:
        ++handled;
        throw std::runtime_error("the list is damaged");
      case kAnswer:
        ++handled;
        return 42;
    }
    return DefaultProc(msg, wp, lp);
  }
};

// Answers every message box of this process with OK and keeps its text.
struct BoxWatcher {
  std::atomic<bool> stop{false};
  std::vector<std::string> texts;
  harness::Thread thread{[this] {
    while (!stop) {
      HWND box = harness::FindTopWindow(GetCurrentProcessId(), "#32770", nullptr);
      if (box && GetDlgItem(box, 0xFFFF)) {
        texts.push_back(harness::GetText(GetDlgItem(box, 0xFFFF)));
        harness::Click(GetDlgItem(box, IDOK));
        harness::WaitFor([&] { return IsWindow(box) ? nullptr : HWND(1); }, 5000);
      }
      Sleep(20);
    }
  }};
  ~BoxWatcher() {
    stop = true;
    thread.join();
  }
};

TEST(WindowBoundary, AFailingHandlerIsLoggedShownOnceAndTheWindowGoesOn) {
  std::vector<std::string> log;
  ui::SetFailureLog([&](const std::string& line) { log.push_back(line); });
  Thrower w;
  ASSERT_TRUE(w.Create());
  BoxWatcher watcher;

  EXPECT_EQ(SendMessageA(w.hwnd(), kOutOfMemory, 0, 0), 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            "FAILURE: message 0x8001 to a window of class TarnexBoundaryTest: not enough memory");
  ASSERT_EQ(watcher.texts.size(), 1u);
  EXPECT_NE(watcher.texts[0].find("not enough memory"), std::string::npos) << watcher.texts[0];

  // Through the message loop, and a failure of another kind: logged, no second box.
  PostMessageA(w.hwnd(), kLogicError, 0, 0);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  Sleep(500);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find(": the list is damaged"), std::string::npos) << log[1];
  EXPECT_EQ(watcher.texts.size(), 1u) << "a second box";

  EXPECT_EQ(SendMessageA(w.hwnd(), kAnswer, 0, 0), 42);
  EXPECT_EQ(w.handled, 3);
  EXPECT_TRUE(IsWindow(w.hwnd()));
  ui::SetFailureLog(nullptr);
}

}  // namespace
