// TQDBItem: a TQDB whose ordinary items are records of named, typed fields, and TBrkApart, the
// text splitter used on multi-line field texts.
//
// Use (reading):
//   TQDBItem db;
//   db.SetPassword(pw); db.SetReadOnly(true); db.SetFileName(path);
//   db.LoadFieldDefs();                      // fields from the "QF." admin items
//   for (db.First(); ; db.Next()) {          // each move loads the current item's fields
//     std::string name = db.FieldText(db.FieldIndex("name"));
//     if (db.Eof()) break;
//   }
// Use (writing): set OnKey (names the key of the record), then Insert() (or Edit() on the
// current item), fill FieldStream(i) or the SetFieldAs... setters, Post().
//
// A field definition is the admin item "QF.<anything>" whose value is: the type code as one byte,
// ".", the field name, optionally "." and anything. Type codes: 1 integer (4 bytes), 3 extended
// real (10 bytes), 4 Boolean (1 byte), 5 date-time, 11 date, 12 time (8-byte double, days since
// 30 Dec 1899), 6 and 7 text. An item's bytes are, per field in order, a 32-bit little-endian
// length and the field's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/qdb.h"

enum TQDBFieldType : uint8_t {
  ftInteger = 1,
  ftReal = 3,
  ftBoolean = 4,
  ftDateTime = 5,
  ftString = 6,
  ftText = 7,
  ftDate = 11,
  ftTime = 12,
};

struct TFieldInfo {
  uint8_t type_code = 0;
  std::string buffer;  // the field's value for the current item
};

class TQDBItem;
using TKeyEvent = std::function<void(TQDBItem& sender, TKey& key)>;

class TQDBItem : public TQDB {
 public:
  TQDBItem();
  ~TQDBItem() override;

  bool AutoEdit() const { return auto_edit_; }
  void SetAutoEdit(bool v) { auto_edit_ = v; }
  const std::string& DateTimeFormatStr() const { return date_time_format_; }
  void SetDateTimeFormatStr(const std::string& f) { date_time_format_ = f; }
  const std::string& RealFormatStr() const { return real_format_; }
  void SetRealFormatStr(const std::string& f) { real_format_ = f; }
  TKeyEvent OnKey;

  // --- field list ---
  void LoadFieldDefs();
  void AddField(const std::string& name, uint8_t type_code);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  int FieldIndex(const std::string& name) const;  // -1 when none (ignoring case)
  const std::string& FieldName(int index) const;
  uint8_t FieldType(int index) const;  // 1 for an index outside the list
  std::string& FieldStream(int index);

  // --- typed values ---
  int32_t FieldAsInteger(int index);
  double FieldAsReal(int index);
  bool FieldAsBoolean(int index);
  double FieldAsDateTime(int index);
  double FieldAsDate(int index);
  double FieldAsTime(int index);
  std::string FieldAsString(int index);
  std::string FieldAsText(int index);
  std::string FieldText(int index);

  // Setters for authoring: each requires its type code like the getters.
  void SetFieldAsInteger(int index, int32_t v);
  void SetFieldAsReal(int index, double v);
  void SetFieldAsBoolean(int index, bool v);
  void SetFieldAsDateTime(int index, double v);
  void SetFieldAsString(int index, const std::string& v);
  void SetFieldAsText(int index, const std::string& v);

  // --- operations with their effect on fields ---
  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  void Refresh() override;
  void Cancel() override;
  void Delete() override;
  void Edit() override;
  void Insert() override;
  void Post() override;
  virtual void ClearFields();
  virtual void LoadFields();
  virtual void StoreFields();

 private:
  TFieldInfo& Field(int index);
  TFieldInfo& TypedField(int index, uint8_t code);
  double StoredDouble(int index, uint8_t code);

  std::vector<std::pair<std::string, TFieldInfo>> fields_;
  std::string work_;  // the current item's bytes while its fields are loaded (room reused)
  std::string date_time_format_ = "c";
  std::string real_format_;
};

// Splits BaseString at every BreakString into StringList (see BreakApart).
class TBrkApart {
 public:
  const std::string& BaseString() const { return base_; }
  void SetBaseString(const std::string& s) { base_ = s; }
  const std::string& BreakString() const { return break_; }
  void SetBreakString(const std::string& s) { break_ = s; }
  bool AllowEmptyString() const { return allow_empty_; }
  void SetAllowEmptyString(bool v) { allow_empty_ = v; }
  const std::vector<std::string>& StringList() const { return list_; }
  void SetStringList(const std::vector<std::string>& l) { list_ = l; }

  // Fills StringList with the pieces; empty pieces only with AllowEmptyString. A text without
  // the separator (or an empty separator) gives one piece.
  void BreakApart();

 private:
  std::string base_, break_;
  bool allow_empty_ = false;
  std::vector<std::string> list_;
};
