// Definition files (the store) from and to their source model.
//
//   std::string why;
//   if (!WriteDefinitionsFile(src, "tarnex.cdb", password, compress, &why)) ...
//   if (!ReadDefinitionsFile("tarnex.cdb", password, &src, &why)) ...
//
// Layout written: eight text fields defined by the admin items "QF.01" .. "QF.08" (version,
// created, modified, name, description, fingerprints, cleaners, exceptions); the header under the
// key "00000" and trojan i (from 1) under its number in five digits, so that the store's key
// order is the source order and the header comes first. The file is assembled beside the target
// and moved over it only when complete. A file name without extension stands for that name plus
// ".QDB", as the store resolves it, both when writing and when reading.
#pragma once

#include <string>

#include "definitions_source.h"

namespace tarnexdb {

// Items the five-digit keys allow besides the header.
constexpr int kMaxTrojans = 99999;

bool WriteDefinitionsFile(const TDefinitionsSource& src, const std::string& path,
                          const std::string& password, bool compress, std::string* error);

// Reads every item's fields as text, in the store's order (the first item is the header). A
// field the file does not define reads as empty. The file must exist: a missing one is an error
// here, not a new empty store.
bool ReadDefinitionsFile(const std::string& path, const std::string& password,
                         TDefinitionsSource* src, std::string* error);

}  // namespace tarnexdb
