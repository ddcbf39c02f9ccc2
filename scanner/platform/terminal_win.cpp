/*
 * GetConsoleMode fails on files and pipes, so redirection gives false.
 */
#include <windows.h>

#include "platform/terminal.h"

namespace platform {

bool StderrIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace platform
