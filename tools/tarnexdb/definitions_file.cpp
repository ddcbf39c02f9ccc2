/*
 * Stores a source model as a store file and reads one back, both through TQDBItem. Writing defines
 * the fields as admin items, loads those definitions, posts the header and then one record per
 * trojan, closes the store and renames it over the target. Reading opens the store read-only and
 * walks from the first item to the last. The order of kFields is shared state: the value lists
 * given to PutRecord must follow it. An exception from the store becomes the error text and a
 * false result.
 */
#include "definitions_file.h"

#include <cstdio>
#include <exception>
#include <iterator>

#include "platform/files.h"
#include "store/qdb.h"
#include "store/qdb_author.h"
#include "store/qdb_item.h"

namespace tarnexdb {
namespace {

struct FieldDef {
  const char* name;
  uint8_t type;
};

// Short texts as strings, the multi-line ones as memo texts; both read back as plain text.
constexpr FieldDef kFields[] = {
    {"version", ftString}, {"created", ftString},   {"modified", ftString},
    {"name", ftString},    {"description", ftText}, {"fingerprints", ftText},
    {"cleaners", ftText},  {"exceptions", ftText},
};

// The padding makes text order equal number order: "00002" sorts before "00010", while "2" would
// sort after "10". A sixth digit would break this, hence the limit of kMaxTrojans.
std::string ItemKey(int n) {
  char key[16];
  std::snprintf(key, sizeof key, "%05d", n);
  return key;
}

std::string FieldDefKey(int n) {
  char key[16];
  std::snprintf(key, sizeof key, "QF.%02d", n);
  return key;
}

// values[i] belongs to kFields[i], so the list may not be longer than that table. Fields are
// looked up by name, which needs the definitions loaded beforehand.
void PutRecord(TQDBItem& db, const std::string& key, const std::vector<std::string>& values) {
  // The handler stays set on db after this function returns, so it holds its own copy of the key.
  db.OnKey = [key](TQDBItem&, TKey& k) { k = key; };
  db.Insert();
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = db.FieldIndex(kFields[i].name);
    if (kFields[i].type == ftString) {
      db.SetFieldAsString(index, values[i]);
    } else {
      db.SetFieldAsText(index, values[i]);
    }
  }
  db.Post();
}

std::string FieldOrEmpty(TQDBItem& db, const char* name) {
  const int index = db.FieldIndex(name);
  return index < 0 ? std::string() : db.FieldText(index);
}

}  // namespace

bool WriteDefinitionsFile(const TDefinitionsSource& src, const std::string& path_in,
                          const std::string& password, bool compress, std::string* error) {
  // The file the store will read under this name ("defs" is "defs.QDB").
  const std::string path = QDBResolveFileName(path_in, false);
  // Tested before the disk is touched, so a source that is too large leaves an existing target as
  // it was.
  if (src.trojans.size() > static_cast<size_t>(kMaxTrojans)) {
    *error = "more than " + std::to_string(kMaxTrojans) + " trojans";
    return false;
  }
  // A fresh store under a name of its own, moved over the target when it is complete.
  const std::string work = path + ".new";
  // A work file left by an interrupted run would otherwise be opened as the store, with its old
  // items in it.
  platform::RemoveFile(work);
  try {
    // Declared inside the try block so that the store is destroyed before the handler removes the
    // work file.
    TQDBItem db;
    db.SetPassword(password);
    db.SetCompression(compress);
    db.SetSaveOnClose(true);
    db.SetFileName(work);
    for (size_t i = 0; i < std::size(kFields); ++i) {
      TQDBAuthor::PutAdminItem(db, FieldDefKey(static_cast<int>(i) + 1),
                               TQDBAuthor::FieldDefinition(kFields[i].type, kFields[i].name));
    }
    // Must follow the admin items above and precede the first PutRecord, which finds its fields by
    // name.
    db.LoadFieldDefs();
    PutRecord(db, ItemKey(0), {src.version, src.created, src.modified, "", "", "", "", ""});
    for (size_t i = 0; i < src.trojans.size(); ++i) {
      const TTrojanSource& t = src.trojans[i];
      PutRecord(db, ItemKey(static_cast<int>(i) + 1),
                {"", t.created, t.modified, t.name, t.description, t.fingerprints, t.cleaners,
                 t.exceptions});
    }
    // The empty name closes and saves the store. Done here, a failed save is still caught, and the
    // file is complete before the rename.
    db.SetFileName("");
  } catch (const std::exception& e) {
    platform::RemoveFile(work);
    *error = e.what();
    return false;
  }
  if (!platform::RenameOver(work, path)) {
    platform::RemoveFile(work);
    *error = "could not write " + path;
    return false;
  }
  return true;
}

bool ReadDefinitionsFile(const std::string& path_in, const std::string& password,
                         TDefinitionsSource* src, std::string* error) {
  *src = TDefinitionsSource();
  const std::string path = QDBResolveFileName(path_in, false);
  if (!platform::FileExists(path)) {
    *error = "no such file: " + path;
    return false;
  }
  try {
    TQDBItem db;
    db.SetPassword(password);
    db.SetReadOnly(true);
    db.SetSaveOnClose(false);
    db.SetFileName(path);
    db.LoadFieldDefs();
    // The count includes the header, so a file with 3 items holds 2 trojans.
    const int items = db.ItemCount();
    if (items < 1) {
      *error = "the definition file is empty (no header item)";
      return false;
    }
    db.First();
    src->version = FieldOrEmpty(db, "version");
    src->created = FieldOrEmpty(db, "created");
    src->modified = FieldOrEmpty(db, "modified");
    // First stands on the header, so each round moves before it reads and no move goes past the
    // last item. If a later item fails, src keeps the trojans read so far; use it only when the
    // result is true.
    for (int i = 1; i < items; ++i) {
      db.Next();
      TTrojanSource t;
      t.name = FieldOrEmpty(db, "name");
      t.created = FieldOrEmpty(db, "created");
      t.modified = FieldOrEmpty(db, "modified");
      t.description = FieldOrEmpty(db, "description");
      t.fingerprints = FieldOrEmpty(db, "fingerprints");
      t.cleaners = FieldOrEmpty(db, "cleaners");
      t.exceptions = FieldOrEmpty(db, "exceptions");
      src->trojans.push_back(std::move(t));
    }
    db.SetFileName("");
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  return true;
}

}  // namespace tarnexdb
