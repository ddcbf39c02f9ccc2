/*
 * Two implementations of Dialogs that need no window, reached only through the factories at the
 * end. One passes messages to a callback and declines whatever it is asked; the other prompts on
 * an output stream and takes one line per answer from an input stream. Neither remembers anything
 * between calls, so questions may come in any order.
 */
#include "platform/dialogs.h"

#include <istream>
#include <ostream>
#include <utility>

#include "platform/ascii.h"

namespace platform {
namespace {

class SilentDialogs : public Dialogs {
 public:
  explicit SilentDialogs(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
  void Message(const std::string& text) override {
    // The factory's default leaves sink_ empty, and calling an empty std::function throws.
    if (sink_) sink_(text);
  }
  bool Confirm(const std::string&, const std::string&) override { return false; }
  bool Input(const std::string&, const std::string&, std::string*) override { return false; }

 private:
  std::function<void(const std::string&)> sink_;
};

class ConsoleDialogs : public Dialogs {
 public:
  // Both streams are held by reference and must outlive this object.
  ConsoleDialogs(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  void Message(const std::string& text) override { out_ << text << "\n" << std::flush; }
  bool Confirm(const std::string& caption, const std::string& text) override {
    out_ << caption << ": " << text << " [y/N] " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      out_ << "\n";
      return false;
    }
    line = AsciiLower(line);
    return line == "y" || line == "yes";
  }
  bool Input(const std::string& caption, const std::string& prompt, std::string* value) override {
    out_ << caption << ": " << prompt << " [" << *value << "] " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      out_ << "\n";
      return false;
    }
    // getline removes only the '\n', so CRLF input leaves a '\r': "abc\r" becomes "abc", and a
    // lone "\r" becomes empty and keeps the proposal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) *value = line;
    return true;
  }

 private:
  std::istream& in_;
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<Dialogs> MakeSilentDialogs(std::function<void(const std::string&)> on_message) {
  return std::make_unique<SilentDialogs>(std::move(on_message));
}

std::unique_ptr<Dialogs> MakeConsoleDialogs(std::istream& in, std::ostream& out) {
  return std::make_unique<ConsoleDialogs>(in, out);
}

}  // namespace platform
