#include <windows.h>

#include <memory>

#include "platform/dir_walk.h"
#include "platform/long_path_win.h"
#include "platform/win_handles.h"

namespace platform {
namespace {

// On Windows NT folders are listed with the wide-character functions, so that a name outside
// the system's code page and a folder deeper than MAX_PATH are both reached; Windows 9x lists
// with the ANSI ones.
struct FindState {
  FindHandle find;
  bool wide = false;
  WIN32_FIND_DATAA data;
  WIN32_FIND_DATAW wdata;
  bool have_data = false;  // the first entry from FindFirstFile is still to be handed out
};

// A wide name in the system's code page; false when some character has no place in it.
bool ToAnsi(const wchar_t* wide, std::string* out) {
  BOOL lossy = FALSE;
  char name[MAX_PATH * 2 + 1];
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, name, sizeof name,
                                      nullptr, &lossy);
  if (n <= 0) return false;
  out->assign(name);
  return lossy == FALSE;
}

EntryKind KindOf(DWORD attributes) {
  // FILE_ATTRIBUTE_VOLUME_LABEL (8) is not in every header set.
  if ((attributes & 0x8) != 0) return EntryKind::kOther;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return EntryKind::kFile;
  // A junction or mount point leads elsewhere, perhaps back up the tree: not followed.
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::kLinkedFolder
                                                          : EntryKind::kFolder;
}

}  // namespace

DirList DirList::Open(const std::string& folder, uint32_t* error) {
  DirList list;
  auto state = std::make_unique<FindState>();
  const std::string pattern = folder + "\\*.*";
  state->wide = IsWindowsNt();
  if (state->wide) {
    const std::wstring wide = UseWidePath(pattern) ? WidePath(pattern) : WideOf(pattern);
    state->find.reset(::FindFirstFileW(wide.c_str(), &state->wdata));
  } else {
    state->find.reset(::FindFirstFileA(pattern.c_str(), &state->data));
  }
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
  if (!state->wide) {
    if (!state->have_data && !::FindNextFileA(state->find.get(), &state->data)) return false;
    state->have_data = false;
    entry->name = state->data.cFileName;
    entry->kind = KindOf(state->data.dwFileAttributes);
    return true;
  }
  if (!state->have_data && !::FindNextFileW(state->find.get(), &state->wdata)) return false;
  state->have_data = false;
  // A name the code page cannot hold is handed out as its short name, which it can and which
  // opens the same file; without one it comes with "?" in its place, as the ANSI listing gives.
  if (!ToAnsi(state->wdata.cFileName, &entry->name) && state->wdata.cAlternateFileName[0] != 0)
    ToAnsi(state->wdata.cAlternateFileName, &entry->name);
  entry->kind = KindOf(state->wdata.dwFileAttributes);
  return true;
}

void DirListTraits::Close(void* state) {
  delete static_cast<FindState*>(state);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = UseWidePath(path) ? ::GetFileAttributesW(WidePath(path).c_str())
                                             : ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace platform
