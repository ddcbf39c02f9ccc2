/*
 * Presents the current item of a store as a list of typed fields. Each move goes through the base
 * class and then cuts the item's bytes into the field buffers; Post joins the buffers again and
 * stores them under the key that OnKey settles. The field list must therefore be filled, in stored
 * order, before the first move, since the bytes carry lengths but no names or types. The typed
 * getters and setters work on the buffers alone. A separate splitter at the end cuts a text at a
 * separator.
 */
#include "store/qdb_item.h"

#include <cmath>
#include <cstring>

#include "store/qdb_datetime.h"
#include "store/qdb_format.h"
#include "store/qdb_list.h"

namespace {

// FieldText ignores the top bit of a type code, while TypedField compares the whole byte: code
// 0x86 is shown as text (6) but FieldAsString refuses it.
constexpr uint8_t kTypeMask = 0x7F;

std::string TextUpToZero(const std::string& b) {
  return b.substr(0, b.find('\0'));
}

}  // namespace

TQDBItem::TQDBItem() = default;
TQDBItem::~TQDBItem() = default;

// ---------------------------------------------------------------------------------------------
// Field list

void TQDBItem::LoadFieldDefs() {
  // Starts afresh, so fields added earlier with AddField are dropped too. If a definition is
  // malformed, the fields read before it stay in the list.
  fields_.clear();
  // The "QF." items in key order, read where they lie in the admin list (no search per key).
  const std::string_view prefix = "QF.";
  auto is_definition = [&](int i) { return AdminKeyAt(i).substr(0, prefix.size()) == prefix; };
  size_t n = 0;
  for (int i = 0; i < AdminCount(); ++i) n += is_definition(i) ? 1 : 0;
  fields_.reserve(n);
  std::string def;
  for (int i = 0; i < AdminCount(); ++i) {
    if (!is_definition(i)) continue;
    ReadAdminString(i, &def);
    if (def.size() < 2 || def[1] != '.') throw EQDBFieldError(qdb::kMsgFieldProblem);
    // For the bytes 6, ".name.x" the second dot is at 6, so the name is the 4 characters from 2,
    // "name". With no second dot the rest of the value is the name.
    size_t stop = def.find('.', 2);
    AddField(def.substr(2, stop == std::string::npos ? std::string::npos : stop - 2),
             static_cast<uint8_t>(def[0]));
  }
}

// The order of calls is the order in which LoadFields and StoreFields walk an item's bytes.
// Duplicate names are accepted; FieldIndex then finds the first.
void TQDBItem::AddField(const std::string& name, uint8_t type_code) {
  TFieldInfo info;
  info.type_code = type_code;
  fields_.emplace_back(name, std::move(info));
}

int TQDBItem::FieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (qdb::CompareKeys(fields_[i].first, name, false) == 0) return static_cast<int>(i);
  }
  return -1;
}

TFieldInfo& TQDBItem::Field(int index) {
  if (index < 0 || index >= FieldCount()) throw EQDBFieldError(qdb::kMsgFieldIndex);
  return fields_[static_cast<size_t>(index)].second;
}

const std::string& TQDBItem::FieldName(int index) const {
  if (index < 0 || index >= FieldCount()) throw EQDBFieldError(qdb::kMsgFieldIndex);
  return fields_[static_cast<size_t>(index)].first;
}

uint8_t TQDBItem::FieldType(int index) const {
  if (index < 0 || index >= FieldCount()) return ftInteger;
  return fields_[static_cast<size_t>(index)].second.type_code;
}

// Gives the raw buffer with no type check. The caller must keep the stored form, as a number of
// the wrong size reads as 0.
std::string& TQDBItem::FieldStream(int index) {
  return Field(index).buffer;
}

TFieldInfo& TQDBItem::TypedField(int index, uint8_t code) {
  TFieldInfo& f = Field(index);
  if (f.type_code != code) throw EQDBFieldError(qdb::kMsgFieldProblem);
  return f;
}

// ---------------------------------------------------------------------------------------------
// Typed values

namespace {

// A cleared buffer has size 0, so an unset field reads as 0 instead of failing.
int32_t IntegerOf(const std::string& b) {
  if (b.size() != 4) return 0;
  return static_cast<int32_t>(qdb::DecodeLE32(reinterpret_cast<const uint8_t*>(b.data())));
}

double DoubleOf(const std::string& b) {
  if (b.size() != 8) return 0;
  uint64_t bits = 0;
  // The last byte is the most significant, so the loop runs downwards and the result does not
  // depend on the host's byte order. The bytes 00 00 00 00 00 00 F0 3F give 0x3FF0000000000000,
  // which is 1.0.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
  double v;
  memcpy(&v, &bits, sizeof v);
  return v;
}

std::string DoubleBytes(double v) {
  uint64_t bits;
  memcpy(&bits, &v, sizeof bits);
  std::string b(8, '\0');
  for (size_t i = 0; i < 8; ++i) b[i] = static_cast<char>(bits >> (8 * i));
  return b;
}

double RealOf(const std::string& b) {
  if (b.size() != 10) return 0;
  return qdb::ExtendedToDouble(reinterpret_cast<const uint8_t*>(b.data()));
}

bool BooleanOf(const std::string& b) {
  return b.size() == 1 && b[0] != 0;
}

// Truncation is towards zero, so -1.25 splits into day -1 and fraction -0.25, and the two parts
// add up to the value again.
double WholeDays(double v) {
  return std::trunc(v);
}
double DayFraction(double v) {
  return v - std::trunc(v);
}

}  // namespace

int32_t TQDBItem::FieldAsInteger(int index) {
  return IntegerOf(TypedField(index, ftInteger).buffer);
}
double TQDBItem::FieldAsReal(int index) {
  return RealOf(TypedField(index, ftReal).buffer);
}
bool TQDBItem::FieldAsBoolean(int index) {
  return BooleanOf(TypedField(index, ftBoolean).buffer);
}
double TQDBItem::FieldAsDateTime(int index) {
  return DoubleOf(TypedField(index, ftDateTime).buffer);
}
double TQDBItem::FieldAsDate(int index) {
  return WholeDays(DoubleOf(TypedField(index, ftDate).buffer));
}
double TQDBItem::FieldAsTime(int index) {
  return DayFraction(DoubleOf(TypedField(index, ftTime).buffer));
}
std::string TQDBItem::FieldAsString(int index) {
  return TextUpToZero(TypedField(index, ftString).buffer);
}
std::string TQDBItem::FieldAsText(int index) {
  return TextUpToZero(TypedField(index, ftText).buffer);
}

void TQDBItem::SetFieldAsInteger(int index, int32_t v) {
  std::string& b = TypedField(index, ftInteger).buffer;
  b.assign(4, '\0');
  qdb::EncodeLE32(reinterpret_cast<uint8_t*>(&b[0]), static_cast<uint32_t>(v));
}
void TQDBItem::SetFieldAsReal(int index, double v) {
  std::string& b = TypedField(index, ftReal).buffer;
  b.assign(10, '\0');
  qdb::DoubleToExtended(v, reinterpret_cast<uint8_t*>(&b[0]));
}
void TQDBItem::SetFieldAsBoolean(int index, bool v) {
  TypedField(index, ftBoolean).buffer.assign(1, v ? '\1' : '\0');
}
void TQDBItem::SetFieldAsDateTime(int index, double v) {
  TypedField(index, ftDateTime).buffer = DoubleBytes(v);
}
// Cut at the first zero byte, just as the getter does, so what is stored is what will be read
// back. No zero byte is appended.
void TQDBItem::SetFieldAsString(int index, const std::string& v) {
  TypedField(index, ftString).buffer = TextUpToZero(v);
}
void TQDBItem::SetFieldAsText(int index, const std::string& v) {
  TypedField(index, ftText).buffer = TextUpToZero(v);
}

std::string TQDBItem::FieldText(int index) {
  TFieldInfo& f = Field(index);
  const std::string& b = f.buffer;
  std::string text;
  bool ok = true;
  switch (f.type_code & kTypeMask) {
    case ftInteger:
      return std::to_string(IntegerOf(b));
    case ftReal:
      return qdb::FormatReal(real_format_, RealOf(b));
    case ftBoolean:
      return BooleanOf(b) ? "TRUE" : "FALSE";
    case ftDateTime:
      ok = qdb::FormatDateTime(date_time_format_, DoubleOf(b), &text);
      break;
    case ftDate:
      ok = qdb::FormatDateTime(date_time_format_, WholeDays(DoubleOf(b)), &text);
      break;
    case ftTime:
      ok = qdb::FormatDateTime(date_time_format_, DayFraction(DoubleOf(b)), &text);
      break;
    case ftString:
    case ftText:
      return TextUpToZero(b);
    default:
      return "N/A";
  }
  // The message names the field, not the value that could not be formatted.
  if (!ok) throw EQDBConvertError(qdb::QDBFormat(qdb::kMsgConvert, FieldName(index)));
  return text;
}

// ---------------------------------------------------------------------------------------------
// Operations

void TQDBItem::ClearFields() {
  for (auto& f : fields_) f.second.buffer.clear();
}

void TQDBItem::LoadFields() {
  // With no items the buffers keep their contents, which is why Delete clears them itself.
  if (ItemCount() == 0) return;
  GetItem(work_);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(work_.data());
  const uint8_t* const end = p + work_.size();
  for (auto& f : fields_) {
    f.second.buffer.clear();
    uint32_t n;
    // For a text "ab" and an integer 5 the item is 02 00 00 00 61 62, then 04 00 00 00 05 00 00
    // 00. Running out of bytes throws, with the earlier fields already replaced; bytes after the
    // last field are ignored.
    if (!qdb::GetLE32(&p, end, &n)) throw EQDBItemError(qdb::kMsgStreamRead);
    if (n == 0 || n > 0x7FFFFFFF) continue;  // a negative length counts as empty
    // Checked against the bytes left before any room is reserved, so a damaged length cannot cause
    // a huge allocation.
    if (n > static_cast<size_t>(end - p)) throw EQDBItemError(qdb::kMsgStreamRead);
    qdb::GrowFor(&f.second.buffer, n);
    f.second.buffer.assign(reinterpret_cast<const char*>(p), n);
    p += n;
  }
  // The room stays for the next item, unless an unusually big one took it.
  if (work_.capacity() > 65536) std::string().swap(work_);
}

void TQDBItem::StoreFields() {
  std::string work;
  for (const auto& f : fields_) {
    qdb::PutLE32(&work, static_cast<uint32_t>(f.second.buffer.size()));
    work += f.second.buffer;
  }
  // Checked before the store is touched, so a missing handler leaves the item as it was.
  if (!OnKey) throw EQDBKeyError(qdb::kMsgNoOnKey);
  // The handler starts from the current key and may replace it.
  TKey key = CurrentKey();
  OnKey(*this, key);
  if (FindKey(key)) {
    ChangeItem(work);
  } else {
    // An edit that changes the key from "a" to "b" removes "a" and adds "b". The base Delete is
    // named because the override would load another item over the field buffers.
    if (!Inserting() && ItemCount() > 0) TQDB::Delete();
    AddItem(work, key);
  }
}

void TQDBItem::First() {
  if (!IsOpen()) return;
  TQDB::First();
  LoadFields();
}

void TQDBItem::Last() {
  if (!IsOpen()) return;
  TQDB::Last();
  LoadFields();
}

void TQDBItem::Next() {
  if (!IsOpen()) return;
  TQDB::Next();
  LoadFields();
}

void TQDBItem::Prior() {
  if (!IsOpen()) return;
  TQDB::Prior();
  LoadFields();
}

void TQDBItem::Refresh() {
  if (!IsOpen()) return;
  TQDB::Refresh();
  LoadFields();
}

// Reloading after the base call replaces edited buffers with the stored values.
void TQDBItem::Cancel() {
  TQDB::Cancel();
  if (IsOpen()) LoadFields();
}

void TQDBItem::Delete() {
  if (!IsOpen()) return;
  TQDB::Delete();
  if (ItemCount() == 0) {
    ClearFields();
  } else {
    LoadFields();
  }
}

void TQDBItem::Edit() {
  TQDB::Edit();
}

// Fields start empty, so one left unset is stored with length 0.
void TQDBItem::Insert() {
  TQDB::Insert();
  ClearFields();
}

void TQDBItem::Post() {
  if (!IsOpen()) return;
  if (Editing() || Inserting()) {
    // Must come before the base Post, because it still asks Inserting(). If it throws, the base
    // Post is not reached.
    StoreFields();
    TQDB::Post();
  }
}

// ---------------------------------------------------------------------------------------------

void TBrkApart::BreakApart() {
  list_.clear();
  // Pieces are taken where they lie: no copy of the rest per piece (quadratic in long texts).
  size_t at = 0;
  for (;;) {
    // An empty separator is never searched for: it would match at once and advance by nothing, so
    // the loop would not end.
    const size_t p = break_.empty() ? std::string::npos : base_.find(break_, at);
    const size_t stop = p == std::string::npos ? base_.size() : p;
    // For "a,,b" split at "," the pieces are "a" (0 to 1), an empty one at 2, kept only when
    // allowed, and "b" (3 to 4). A trailing separator likewise leaves an empty last piece.
    if (stop > at || allow_empty_) list_.emplace_back(base_, at, stop - at);
    if (p == std::string::npos) break;
    at = p + break_.size();
  }
}
