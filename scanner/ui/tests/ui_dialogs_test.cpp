// The input box of the GUI dialog service (ui::MakeWindowDialogs), shown in this process and
// driven from a second thread as a user would: keys typed into its field, then "&Ok", "&Cancel",
// Enter or Escape; the answer read back from Input.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "ui/dialogs.h"
#include "ui_driver.h"

namespace {

constexpr int kInputField = 100;  // the box's text field

enum class Ends { kOk, kCancel, kEnter, kEscape };

// Types `keys` into the box captioned `caption` once it shows, then ends it as `how` says. What
// the box showed is kept for the test.
struct Typist {
  std::string prompt_seen, proposal_seen;
  bool found = false;

  void Run(const std::string& caption, const std::string& prompt, const std::string& keys,
           Ends how) {
    HWND box = harness::WaitForTopWindow(GetCurrentProcessId(), "TarnexInputBox", caption.c_str());
    if (!box || harness::GetText(box) != caption) return;
    found = true;
    HWND field = harness::FindControlById(box, kInputField);
    if (harness::FindControl(box, "Static", prompt.c_str())) prompt_seen = prompt;
    proposal_seen = harness::GetText(field);
    // The proposal is selected: the first key replaces it.
    for (char c : keys) PostMessageA(field, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
    switch (how) {
      case Ends::kOk:
        harness::Click(harness::FindControl(box, "Button", "&Ok"));
        break;
      case Ends::kCancel:
        harness::Click(harness::FindControl(box, "Button", "&Cancel"));
        break;
      case Ends::kEnter:
        PostMessageA(field, WM_KEYDOWN, VK_RETURN, 1);
        break;
      case Ends::kEscape:
        PostMessageA(field, WM_KEYDOWN, VK_ESCAPE, 1);
        break;
    }
  }
};

}  // namespace

TEST(InputBox, TypedTextOkCancelEnterAndEscape) {
  struct Case {
    const char* proposal;
    const char* keys;
    Ends how;
    bool accepted;
    const char* value;
  } cases[] = {
      {"smtp.example.com", "mail.kelvane.test", Ends::kOk, true, "mail.kelvane.test"},
      {"smtp.example.com", "mail.kelvane.test", Ends::kCancel, false, "smtp.example.com"},
      {"smtp.example.com", "x y", Ends::kEnter, true, "x y"},
      {"smtp.example.com", "typed", Ends::kEscape, false, "smtp.example.com"},
      {"keep me", "", Ends::kOk, true, "keep me"},
      {"", "", Ends::kOk, true, ""},
  };
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                               100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  std::unique_ptr<ui::Dialogs> dialogs = ui::MakeWindowDialogs(owner, "Tarnex 3.1");
  int n = 0;
  for (const Case& c : cases) {
    const std::string caption = "Address required " + std::to_string(++n);
    const std::string prompt = "Please enter the address:";
    SCOPED_TRACE(caption);
    Typist typist;
    harness::Thread user([&] { typist.Run(caption, prompt, c.keys, c.how); });
    std::string value = c.proposal;
    const bool accepted = dialogs->Input(caption, prompt, &value);
    user.join();
    ASSERT_TRUE(typist.found) << "no input box";
    EXPECT_EQ(typist.prompt_seen, prompt);
    EXPECT_EQ(typist.proposal_seen, c.proposal);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(value, c.value);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner stays disabled after the box";
    EXPECT_EQ(harness::FindTopWindow(GetCurrentProcessId(), "TarnexInputBox", nullptr), nullptr);
  }
  DestroyWindow(owner);
}

// A silent run shows no box and keeps the proposal.
TEST(InputBox, SilentDialogsCancelWithoutShowing) {
  std::unique_ptr<ui::Dialogs> dialogs = ui::MakeSilentDialogs(nullptr, "Tarnex 3.1");
  std::string value = "proposal";
  EXPECT_FALSE(dialogs->Input("Address required", "Please enter the address:", &value));
  EXPECT_EQ(value, "proposal");
}
