#include "scan/clean_list.h"

#include "platform/paths.h"

#include "scan/dir_tokens.h"

namespace tarnex {

namespace {

// Whether the path lies on a drive of the drive list whose type is remote; the drive letter is
// compared exactly as it stands.
bool OnRemoteDrive(const TEngineState& state, const std::string& path) {
  if (path.empty()) return false;
  for (const TDriveEntry& drive : state.drivelist) {
    if (!drive.root.empty() && drive.root[0] == path[0] && drive.type == kDriveRemote) return true;
  }
  return false;
}

// The entry for cleaner c found in `path`. IDs 5 and 6 carry arguments only at the first find
// of a trojan; their action does not depend on the file.
void FillEntry(const tcleanrec& c, const std::string& path, bool first, tcleanrec* e) {
  e->cleanid = c.cleanid;
  switch (c.cleanid) {
    case kCleanFile:
      e->primary = path;
      break;
    case kCleanRegistryValues:
      e->primary = platform::FileNamePart(path);
      e->secondary = SplitRootKey(c.secondary, &e->rootname, &e->rootkey);
      break;
    case kCleanRegistryKey:
      e->primary = SplitRootKey(c.primary, &e->rootname, &e->rootkey);
      break;
    case kCleanRename:
      if (first) {
        e->primary = c.primary;
        e->secondary = c.secondary;
      }
      break;
    case kCleanRegistryAdd:
      if (first) {
        e->primary = c.primary;
        e->secondary = SplitRootKey(c.secondary, &e->rootname, &e->rootkey);
      }
      break;
    default:
      break;
  }
}

// Appends the trojan's cleaners to the record; entries past the record's capacity are dropped.
void AppendEntries(TEngineState& state, const ttrojanrec& trojan, const std::string& path,
                   bool first, tcleanlistrec* rec) {
  // A new record takes its entries in one block; later finds add to it as it grows.
  if (first) rec->entries.reserve(trojan.cleanercount);
  for (int i = 0; i < trojan.cleanercount; ++i) {
    if (rec->count >= kTableSize) {
      WriteLog(state, "Clean list record for " + trojan.name + " is full; " +
                          std::to_string(trojan.cleanercount - i) + " clean action(s) for " + path +
                          " dropped");
      return;
    }
    FillEntry(trojan.cleaners[i], path, first, &rec->entries[rec->count]);
    ++rec->count;
  }
}

}  // namespace

int FindCleanListRecord(const tcleanlist& list, const std::string& name) {
  for (int i = list.count - 1; i >= 0; --i) {
    if (list.recs[i].name == name) return i;
  }
  return -1;
}

void AddCleanerRecord(TEngineState& state, int t, const std::string& path,
                      TDefsObserver* observer) {
  if (t < 0 || t >= state.trojans.count) return;
  ttrojanrec& trojan = state.trojans.trojan[t];
  // The line is made only when there is a log to take it: a scan may find a trojan in many files.
  if (state.options.logoptions.log) {
    WriteLog(state,
             "Constructing Cleaner Record for " + trojan.name + " which was found in " + path);
  }
  tcleanlist& list = state.cleanlist;
  const int existing = FindCleanListRecord(list, trojan.name);
  if (existing >= 0) {
    AppendEntries(state, trojan, path, false, &list.recs[existing]);
    return;
  }
  if (list.count >= kTableSize) {
    WriteLog(state, "Clean list is full; " + trojan.name + " found in " + path + " was not added");
    return;
  }
  if (observer) observer->FoundListAdd(trojan.name);
  trojan.found = true;
  tcleanlistrec& rec = list.recs[list.count];
  rec.name = trojan.name;
  rec.remote = OnRemoteDrive(state, path);
  AppendEntries(state, trojan, path, true, &rec);
  ++list.count;
}

void ClearCleanList(TEngineState& state) {
  state.cleanlist.Clear();
}

}  // namespace tarnex
