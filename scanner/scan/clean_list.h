// The clean list: how a find becomes concrete clean actions.
//
//   FindCleanListRecord(list, name)     index of the last record with exactly that name, or -1
//   AddCleanerRecord(state, t, path, o) the only way a find of trojan t in file `path` enters
//                                       state.cleanlist; logs "Constructing Cleaner Record ...",
//                                       tells `o` when the trojan's name is new to the list
//   ClearCleanList(state)               empty list, done at the start of a scan
//
// First find of a trojan: a new record with one entry per cleaner, arguments made concrete for the
// found file. Later finds append, per cleaner, the ID and (IDs 1-3) the file's arguments. A full
// list (501 records) or a full record (501 entries) takes nothing more; what is dropped is logged.
#pragma once

#include <string>

#include "scan/engine_state.h"

namespace tarnex {

int FindCleanListRecord(const tcleanlist& list, const std::string& name);

void AddCleanerRecord(TEngineState& state, int t, const std::string& path, TDefsObserver* observer);

void ClearCleanList(TEngineState& state);

}  // namespace tarnex
