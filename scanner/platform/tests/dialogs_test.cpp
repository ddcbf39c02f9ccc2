// The window-free dialog services: the console asks on its streams, the silent one never asks.
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Each row gets its own streams and dialogs, so unread text cannot answer the next question. Only
// "y" and "yes", in the cases tried, count as consent; an empty line and the end of input both
// mean no.
TEST(ConsoleDialogs, QuestionsAndInputsFromTheInputStream) {
  const struct {
    const char* typed;
    bool yes;
  } answers[] = {{"y\n", true}, {"YES\n", true}, {"Yes\n", true}, {"n\n", false},
                 {"\n", false}, {"maybe\n", false}, {"", false}};
  for (const auto& a : answers) {
    std::istringstream in(a.typed);
    std::ostringstream out;
    auto dialogs = platform::MakeConsoleDialogs(in, out);
    EXPECT_EQ(dialogs->Confirm("Problems", "View the problem log?"), a.yes) << a.typed;
    // Searching backwards from position 0 can match only at the start, so this checks the prompt
    // and leaves open what follows it.
    EXPECT_EQ(out.str().rfind("Problems: View the problem log? [y/N] ", 0), 0u) << out.str();
  }

  // The three outcomes: typed text replaces the value, a bare Enter accepts the default shown in
  // brackets, and the end of input cancels with the value untouched.
  const struct {
    const char* typed;
    bool accepted;
    const char* value;
  } inputs[] = {{"*.log\n", true, "*.log"}, {"\n", true, "*.tmp"}, {"", false, "*.tmp"}};
  for (const auto& i : inputs) {
    std::istringstream in(i.typed);
    std::ostringstream out;
    auto dialogs = platform::MakeConsoleDialogs(in, out);
    std::string value = "*.tmp";
    EXPECT_EQ(dialogs->Input("Add file type", "File type", &value), i.accepted) << i.typed;
    EXPECT_EQ(value, i.value);
    EXPECT_EQ(out.str().rfind("Add file type: File type [*.tmp] ", 0), 0u) << out.str();
  }

  // The input is empty here, as a message must not wait for an answer.
  std::istringstream in;
  std::ostringstream out;
  platform::MakeConsoleDialogs(in, out)->Message("Unable to load the trojan database!");
  EXPECT_EQ(out.str(), "Unable to load the trojan database!\n");
}

TEST(SilentDialogs, AnswersNoCancelsAndPassesMessagesToItsSink) {
  std::vector<std::string> logged;
  // The sink holds logged by reference, so logged is declared first and outlives the dialogs.
  auto dialogs = platform::MakeSilentDialogs([&](const std::string& m) { logged.push_back(m); });
  EXPECT_FALSE(dialogs->Confirm("Reset", "Are you sure?"));
  std::string value = "kept";
  EXPECT_FALSE(dialogs->Input("Add file type", "File type", &value));
  EXPECT_EQ(value, "kept");
  dialogs->Message("done");
  EXPECT_EQ(logged, std::vector<std::string>{"done"});
  platform::MakeSilentDialogs()->Message("nobody listens");  // no sink: nothing happens
}

}  // namespace
