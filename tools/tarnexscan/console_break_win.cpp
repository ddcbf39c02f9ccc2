#include <windows.h>

#include <atomic>

#include "console_break.h"

namespace tarnex {
namespace {

std::atomic<bool> requested{false};

// Runs on a thread of its own: records the first break; a second one falls through to the
// default handler, which ends the program.
BOOL WINAPI OnBreak(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  return requested.exchange(true) ? FALSE : TRUE;
}

}  // namespace

ConsoleBreak::ConsoleBreak() {
  SetConsoleCtrlHandler(OnBreak, TRUE);
}

ConsoleBreak::~ConsoleBreak() {
  SetConsoleCtrlHandler(OnBreak, FALSE);
}

bool ConsoleBreak::Requested() {
  return requested.load();
}

}  // namespace tarnex
