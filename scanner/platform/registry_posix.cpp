// Systems without a registry keep the settings in memory for the life of the process.
#include "platform/registry.h"

namespace platform {

Registry& SystemRegistry() {
  static std::unique_ptr<Registry> registry = NewMemoryRegistry();
  return *registry;
}

}  // namespace platform
