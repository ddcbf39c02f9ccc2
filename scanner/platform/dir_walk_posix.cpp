/*
 * Lists a folder through opendir and readdir and sorts its entries into kinds. Open hands the DIR
 * stream to state_, Next takes one entry from it per call, and resetting state_ closes it through
 * DirListTraits. A stat is added only where the entry's own type does not settle the kind.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/dir_walk.h"

namespace platform {

DirList DirList::Open(const std::string& folder, uint32_t* error) {
  DirList list;
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (dir == nullptr) {
    if (error) *error = static_cast<uint32_t>(errno);
    return list;
  }
  list.state_.reset(dir);
  return list;
}

bool DirList::Next(DirEntry* entry) {
  if (!is_open()) return false;
  DIR* dir = static_cast<DIR*>(state_.get());
  const dirent* e = ::readdir(dir);
  if (e == nullptr) return false;
  entry->name = e->d_name;
  unsigned char type = e->d_type;
  if (type == DT_UNKNOWN || type == DT_LNK) {
    // Links to files count as files; links to folders are not followed (no loops).
    struct stat sb;
    // A link is followed to learn what it leads to; an entry of unknown type is examined itself.
    const int flags = type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(::dirfd(dir), e->d_name, &sb, flags) != 0) {
      type = DT_UNKNOWN;
    } else if (S_ISREG(sb.st_mode)) {
      type = DT_REG;
    } else if (S_ISDIR(sb.st_mode)) {
      // A link to a folder stays DT_LNK and so becomes kLinkedFolder, while a link to a plain file
      // has already become DT_REG.
      type = e->d_type == DT_LNK ? DT_LNK : DT_DIR;
    } else {
      type = DT_UNKNOWN;
    }
  }
  entry->kind = type == DT_REG   ? EntryKind::kFile
                : type == DT_DIR ? EntryKind::kFolder
                : type == DT_LNK ? EntryKind::kLinkedFolder
                                 : EntryKind::kOther;
  return true;
}

void DirListTraits::Close(void* state) {
  ::closedir(static_cast<DIR*>(state));
}

bool IsFolder(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

}  // namespace platform
