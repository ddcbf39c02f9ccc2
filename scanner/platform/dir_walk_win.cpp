#include <windows.h>

#include <memory>

#include "platform/dir_walk.h"
#include "platform/win_handles.h"

namespace platform {
namespace {

struct FindState {
  FindHandle find;
  WIN32_FIND_DATAA data;
  bool have_data = false;  // the first entry from FindFirstFile is still to be handed out
};

}  // namespace

DirList DirList::Open(const std::string& folder, uint32_t* error) {
  DirList list;
  auto state = std::make_unique<FindState>();
  state->find.reset(::FindFirstFileA((folder + "\\*.*").c_str(), &state->data));
  if (!state->find) {
    if (error) *error = ::GetLastError();
    return list;
  }
  state->have_data = true;
  list.state_.reset(state.release());
  return list;
}

bool DirList::Next(DirEntry* entry) {
  if (!is_open()) return false;
  FindState* state = static_cast<FindState*>(state_.get());
  if (!state->have_data && !::FindNextFileA(state->find.get(), &state->data)) return false;
  state->have_data = false;
  entry->name = state->data.cFileName;
  const DWORD attributes = state->data.dwFileAttributes;
  // FILE_ATTRIBUTE_VOLUME_LABEL (8) is not in every header set.
  entry->kind = (attributes & 0x8) != 0                        ? EntryKind::kOther
                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder
                                                               : EntryKind::kFile;
  return true;
}

void DirListTraits::Close(void* state) {
  delete static_cast<FindState*>(state);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace platform
