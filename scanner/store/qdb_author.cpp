/*
 * Passes admin item writes and removals to the store's private methods, and refreshes the current
 * position when key comparison changes.
 */
#include "store/qdb_author.h"

void TQDBAuthor::PutAdminItem(TQDB& db, const TKey& key, const std::string& bytes) {
  db.WriteAdminItem(key, bytes);
  if (db.admin_.Compare(key, "QDBCaseSensitive") == 0) {
    db.items_.SetCaseSensitive(bytes.size() == 1 && bytes[0] == 1);
    db.count_ = db.items_.Count();
    // Keeps the index inside the list: with 3 items, 5 becomes 2.
    if (db.current_ >= db.count_) db.current_ = db.count_ > 0 ? db.count_ - 1 : 0;
    db.current_key_ = db.count_ > 0 ? TKey(db.items_.Key(db.current_)) : TKey();
  }
}

bool TQDBAuthor::DeleteAdminItem(TQDB& db, const TKey& key) {
  return db.DeleteAdminItem(key);
}
