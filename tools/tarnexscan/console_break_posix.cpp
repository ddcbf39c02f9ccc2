#include <signal.h>

#include <atomic>

#include "console_break.h"

namespace tarnex {
namespace {

std::atomic<bool> requested{false};
struct sigaction previous;

extern "C" void OnInterrupt(int) {
  requested.store(true);
}

}  // namespace

ConsoleBreak::ConsoleBreak() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Back to the default at the first signal: a second Ctrl-C ends the program.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, &previous);
}

ConsoleBreak::~ConsoleBreak() {
  sigaction(SIGINT, &previous, nullptr);
}

bool ConsoleBreak::Requested() {
  return requested.load();
}

}  // namespace tarnex
