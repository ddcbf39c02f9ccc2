#include "platform/exe_query.h"

namespace platform {

int SystemPlatformId() {
  return 0;
}

bool IsExecutableByType(const std::string&) {
  return false;
}

}  // namespace platform
