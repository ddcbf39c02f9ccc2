// No process lists outside Windows: the memory scan finds nothing to close there.
#include "platform/process_list.h"

namespace platform {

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

}  // namespace platform
