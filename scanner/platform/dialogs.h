// The one way any part of the suite tells the user something or asks: a message, a Yes/No
// question, a line of text. Nothing here knows a window, so the scan and clean engines, the
// console scanner and the libraries share it; each front end picks its version:
//   GUI       message boxes and an input box owned by a window (the app's ui::MakeWindowDialogs)
//   silent    nothing shown: messages go to a sink (a log) when given, questions are answered
//             No and inputs cancelled, so that a run without a user never blocks
//   console   messages on an output stream, questions and inputs answered from an input stream
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace platform {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message with an OK button.
  virtual void Message(const std::string& text) = 0;
  // A question with its own caption; true for Yes.
  virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
  // A line of text: *value holds the proposal and receives the answer; false when cancelled
  // (then *value is unchanged).
  virtual bool Input(const std::string& caption, const std::string& prompt, std::string* value) = 0;
};

std::unique_ptr<Dialogs> MakeSilentDialogs(
    std::function<void(const std::string& message)> on_message = nullptr);

// Questions read one line: "y" or "yes" in any case is Yes; anything else, or the end of the
// input, is No. An input line replaces the proposal; an empty line keeps it; the end of the
// input cancels.
std::unique_ptr<Dialogs> MakeConsoleDialogs(std::istream& in, std::ostream& out);

}  // namespace platform
