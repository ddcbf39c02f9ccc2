// No process lists outside Windows: the memory scan finds nothing to close there.
#include "scan/process_list.h"

namespace tarnex {

std::vector<TProcessEntry> ListProcessesPsapi(bool* ok) {
  *ok = false;
  return {};
}

std::vector<TProcessEntry> ListProcessesToolhelp(bool* ok) {
  *ok = false;
  return {};
}

bool CloseProcess(uint32_t /*pid*/, uint32_t* error) {
  *error = 0;
  return false;
}

}  // namespace tarnex
