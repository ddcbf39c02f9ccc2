// The parts of a folder listing that do not depend on the system: moving the handle.
#include "platform/dir_walk.h"

namespace platform {

DirList::DirList(DirList&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

DirList& DirList::operator=(DirList&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

}  // namespace platform
