// Cabinet, RAR and ACE archives are unpacked through Windows libraries only.
#include "scan/archive/archive_reader.h"

namespace tarnex {
namespace archive {

std::unique_ptr<ArchiveReader> MakeCabReader(std::string* why) {
  *why = "Cabinet archives are not unpacked: cabinet.dll is not available on this system.";
  return nullptr;
}

std::unique_ptr<ArchiveReader> MakeRarReader(std::string* why) {
  *why = "RAR archives are not unpacked: unrar.dll is not available on this system.";
  return nullptr;
}

std::unique_ptr<ArchiveReader> MakeAceReader(std::string* why) {
  *why = "ACE archives are not unpacked: unace.dll is not available on this system.";
  return nullptr;
}

}  // namespace archive
}  // namespace tarnex
