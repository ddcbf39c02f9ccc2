/*
 * Asks about standard error alone; redirecting standard output changes nothing.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace platform {

bool StderrIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace platform
