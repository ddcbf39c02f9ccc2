// Fuzzing the store reader: any file content must open as a store or fail with a store error, and
// a store that opens must give an image (what a saving close writes) that opens again to the
// same store. The stores are opened from memory: no file or work file is made per input.
// The first input byte chooses: bit 0, the rest of the input as a whole file, or edits (offset,
// xor value) applied to a valid store with plain and compressed items, admin items and field
// definitions; bit 1, with the password that protects the template (its sections enciphered).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/qdb_author.h"
#include "store/qdb_item.h"

namespace {

const char kPassword[] = "morvitash";

void Require(bool ok) {
  if (!ok) std::abort();
}

std::string MakeTemplate(const std::string& password) {
  static const char kEmpty[21] = {'Q', 'D', 'B', 0, 0, 0, 0, 0, 'Q', 'I', 'X',
                                  0,   5,   0,   0, 0, 0, 0, 0, 0,   0};
  TQDBItem db;
  db.OpenImage("template.qdb", std::string(kEmpty, sizeof kEmpty));
  db.SetPassword(password);
  TQDBAuthor::PutAdminItem(db, "QF.1", TQDBAuthor::FieldDefinition(ftString, "name"));
  TQDBAuthor::PutAdminItem(db, "QF.2", TQDBAuthor::FieldDefinition(ftInteger, "n"));
  TQDBAuthor::PutAdminItem(db, "QF.3", TQDBAuthor::FieldDefinition(ftDateTime, "when"));
  TQDBAuthor::PutAdminItem(db, "QF.4", TQDBAuthor::FieldDefinition(ftText, "notes"));
  TQDBAuthor::PutAdminItem(db, "QF.5", TQDBAuthor::FieldDefinition(ftReal, "r"));
  TQDBAuthor::PutAdminItem(db, "QF.6", TQDBAuthor::FieldDefinition(ftBoolean, "b"));
  db.LoadFieldDefs();
  db.OnKey = [](TQDBItem& s, TKey& k) { k = s.FieldAsString(0); };
  for (int i = 0; i < 6; ++i) {
    db.SetCompression(i % 2 == 1);
    db.Insert();
    db.SetFieldAsString(0, "item" + std::to_string(i) + std::string(i * 20, 'a' + i));
    db.SetFieldAsInteger(1, i);
    db.SetFieldAsDateTime(2, 36526.5 + i);
    db.SetFieldAsText(3, "line one\r\nline two " + std::string(i * 50, 'x'));
    db.SetFieldAsReal(4, i / 3.0);
    db.SetFieldAsBoolean(5, i % 3 == 0);
    db.Post();
  }
  return db.Image();
}

// Reads everything a client reads; false when the store did not open.
bool ReadStore(TQDBItem& db, std::string content, const std::string& password) {
  db.SetDateTimeFormatStr("c");
  db.SetPassword(password);
  try {
    db.OpenImage("input.qdb", std::move(content));
  } catch (const EQDBError&) {
    return false;
  }
  try {
    db.LoadFieldDefs();
  } catch (const EQDBError&) {
  }
  std::string bytes;
  for (int i = 0; i < db.ItemCount() && i < 64; ++i) {
    try {
      db.MoveTo(i);
      db.GetItem(bytes);
      db.LoadFields();
      for (int f = 0; f < db.FieldCount(); ++f) db.FieldText(f);
    } catch (const EQDBError&) {
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string plain = MakeTemplate(""), locked = MakeTemplate(kPassword);
  const std::string password = data[0] & 2 ? kPassword : "";
  std::string content;
  if (data[0] & 1) {
    content = data[0] & 2 ? locked : plain;
    for (size_t i = 1; i + 2 < size; i += 3) {
      size_t at = (data[i] | data[i + 1] << 8) % content.size();
      content[at] = static_cast<char>(content[at] ^ data[i + 2]);
    }
  } else {
    content.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  TQDBItem db;
  if (!ReadStore(db, std::move(content), password)) return 0;
  // What a saving close would write opens again, to a store whose image is the same bytes.
  const std::string image = db.Image();
  const int count = db.ItemCount(), admin = db.AdminCount();
  db.SetFileName("");
  TQDB again;
  again.SetPassword(password);
  try {
    again.OpenImage("again.qdb", image);
  } catch (const EQDBError&) {
    std::abort();
  }
  Require(again.ItemCount() == count && again.AdminCount() == admin);
  Require(again.Image() == image);
  return 0;
}
