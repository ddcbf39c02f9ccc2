#include "scan/archive/archive_reader.h"

namespace tarnex {
namespace archive {

std::unique_ptr<ArchiveReader> MakeAceReader(std::string* why) {
  *why = "ACE archives are not unpacked: unace.dll could not be loaded.";
  return nullptr;
}

}  // namespace archive
}  // namespace tarnex
