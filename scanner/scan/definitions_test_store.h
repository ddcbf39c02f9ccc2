// Test helper: writes definition stores item by item, with any set of text fields, so that the
// loader can be shown well-formed and broken files alike.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "store/qdb_author.h"
#include "store/qdb_item.h"

namespace tarnex {

using TestItem = std::vector<std::pair<std::string, std::string>>;  // field name -> text

inline const std::vector<std::string>& AllDefinitionFields() {
  static const std::vector<std::string> fields = {"version",  "created",     "modified",
                                                  "name",     "description", "fingerprints",
                                                  "cleaners", "exceptions"};
  return fields;
}

// Items are stored in the given order (keys "00000", "00001", ...); every field is a text field.
// Values of fields that `fields` does not define are left out.
inline void FillTestStore(TQDBItem& db, const std::vector<TestItem>& items,
                          const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    TQDBAuthor::PutAdminItem(db, "QF." + std::to_string(10 + i),
                             TQDBAuthor::FieldDefinition(ftText, fields[i]));
  }
  db.LoadFieldDefs();
  for (size_t n = 0; n < items.size(); ++n) {
    std::string key = std::to_string(n);
    key = std::string(5 - key.size(), '0') + key;
    db.OnKey = [key](TQDBItem&, TKey& k) { k = key; };
    db.Insert();
    for (const auto& field : items[n]) {
      const int index = db.FieldIndex(field.first);
      if (index >= 0) db.SetFieldAsText(index, field.second);  // undefined fields are left out
    }
    db.Post();
  }
}

inline void WriteTestStore(const std::string& path, const std::vector<TestItem>& items,
                           const std::string& password = "morvitash",
                           const std::vector<std::string>& fields = AllDefinitionFields()) {
  TQDBItem db;
  db.SetPassword(password);
  db.SetFileName(path);
  FillTestStore(db, items, fields);
  db.SetFileName("");
}

// The bytes WriteTestStore would write, made in memory.
inline std::string TestStoreImage(const std::vector<TestItem>& items,
                                  const std::string& password = "morvitash",
                                  const std::vector<std::string>& fields = AllDefinitionFields()) {
  static const char kEmpty[21] = {'Q', 'D', 'B', 0, 0, 0, 0, 0, 'Q', 'I', 'X',
                                  0,   5,   0,   0, 0, 0, 0, 0, 0,   0};
  TQDBItem db;
  db.OpenImage("test.cdb", std::string(kEmpty, sizeof kEmpty));
  db.SetPassword(password);
  FillTestStore(db, items, fields);
  return db.Image();
}

inline TestItem Header(const std::string& version = "1.0",
                       const std::string& modified = "2002-05-01") {
  return {{"version", version}, {"created", "2001-01-01"}, {"modified", modified}};
}

}  // namespace tarnex
