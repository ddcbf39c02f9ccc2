// Authoring of store properties, for tools that build store files (definitions tool, qdb).
// The store itself only reads admin items; these functions write them into an open, writable
// store, to be saved with it on close.
//
//   TQDBAuthor::PutAdminItem(db, "QF.01", std::string("\x06.name", 6));
//   TQDBAuthor::PutAdminItem(db, "QDBCaseSensitive", std::string(1, '\x01'));
#pragma once

#include <string>

#include "store/qdb.h"

class TQDBAuthor {
 public:
  // Adds or replaces the admin item (stored plain). Writing "QDBCaseSensitive" also switches the
  // open store's key comparison at once. Raises EQDBNoFile / EQDBReadOnly.
  static void PutAdminItem(TQDB& db, const TKey& key, const std::string& bytes);
  // Removes an admin item; false when there is none.
  static bool DeleteAdminItem(TQDB& db, const TKey& key);
  // A field definition value: the type code byte, ".", the name.
  static std::string FieldDefinition(uint8_t type_code, const std::string& name) {
    return std::string(1, static_cast<char>(type_code)) + "." + name;
  }
};
