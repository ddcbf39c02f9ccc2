// The driver works on a real window in another process: click, read back, answer a box, capture.
#include <cstdlib>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "ui_driver.h"

namespace {

std::string BesideMe(const char* name) {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s = path;
  return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

// The predicate returns the control itself on an exact match, since WaitFor needs a non-null
// window to stop. Null means five seconds passed.
HWND WaitForText(HWND ctl, const std::string& want) {
  return harness::WaitFor([&] { return harness::GetText(ctl) == want ? ctl : nullptr; }, 5000);
}

}  // namespace

TEST(UiDriver, ClicksReadsAnswersAndCaptures) {
  harness::Process app = harness::Process::Start("\"" + BesideMe("harness_gui_app.exe") + "\"");
  ASSERT_TRUE(app.ok());
  HWND main = harness::WaitForTopWindow(app.pid(), "SuiteSelfTest", "Harness self-test");
  ASSERT_NE(main, nullptr);
  HWND label = harness::FindControlById(main, 101);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(harness::GetText(label), "waiting");

  // What a test that waited in vain prints: the program, under it its window with the texts in it.
  const std::string running = harness::DescribeRunning();
  const size_t at = running.find(std::to_string(app.pid()) + " harness_gui_app.exe\n");
  ASSERT_NE(at, std::string::npos) << running;
  // The inner find ends the process line, the outer one the line after it. The slice thus holds
  // the process and its first window only, so texts of other programs cannot satisfy the checks
  // below.
  const std::string window = running.substr(at, running.find('\n', running.find('\n', at) + 1) - at);
  EXPECT_NE(window.find("    [SuiteSelfTest] \"Harness self-test\""), std::string::npos) << running;
  EXPECT_NE(window.find("\"Press\""), std::string::npos) << running;
  EXPECT_NE(window.find("\"waiting\""), std::string::npos) << running;

  harness::Click(harness::FindControl(main, "Button", "Press"));
  EXPECT_NE(WaitForText(label, "pressed 1"), nullptr) << "label: " << harness::GetText(label);

  {
    // Must exist before the click, so that its thread is there to answer the box. The end of the
    // block joins it.
    harness::MessageBoxAnswerer answer(app.pid(), [](const std::string&, const std::string&) {
      return IDNO;
    });
    harness::Click(harness::FindControl(main, "Button", "Ask"));
    EXPECT_NE(WaitForText(label, "answer: no"), nullptr) << "label: " << harness::GetText(label);
    // The watcher records a box before it presses the button, so once the label shows the answer
    // the entry is there.
    auto seen = answer.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Question");
    EXPECT_EQ(seen[0].text, "Proceed?");
  }

  const char* prefix = std::getenv("SUITE_PREFIX");
  std::string shot = harness::ArtifactDir() + "/harness_selftest." + (prefix ? prefix : "x") + ".png";
  ASSERT_TRUE(harness::SaveScreenshot(shot, main));
  std::ifstream f(shot, std::ios::binary);
  char sig[8] = {};
  f.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");

  PostMessageA(main, WM_CLOSE, 0, 0);
  // 99 is a marker: a Wait that times out leaves it in place, and the last check fails too.
  DWORD code = 99;
  EXPECT_TRUE(app.Wait(10000, &code));
  EXPECT_EQ(code, 0u);
}
