// Test helper: writes definition stores item by item, with any set of text fields, so that the
// loader can be shown well-formed and broken files alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/qdb_author.h"
#include "store/qdb_cipher.h"
#include "store/qdb_format.h"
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

// The bytes WriteTestStore writes, laid out directly, with no store opened, from the items'
// values in the order of `fields` (values[n * fields.size() + f]; an item without a field has an
// empty value there): the definitions fuzzer makes one per input from pieces of its input.
inline std::string TestStoreImageOfValues(
    const std::vector<std::string_view>& values, const std::string& password = "morvitash",
    const std::vector<std::string>& fields = AllDefinitionFields()) {
  struct Entry {
    std::string key;
    uint32_t position, length, flags;
  };
  const size_t count = fields.empty() ? 0 : values.size() / fields.size();
  // Each section is laid out in one block of its final size.
  std::vector<std::string> defs;
  defs.reserve(fields.size());
  size_t data_size = 0;
  for (const std::string& field : fields) {
    defs.push_back(TQDBAuthor::FieldDefinition(ftText, field));
    data_size += defs.back().size();
  }
  for (size_t v = 0; v < count * fields.size(); ++v) data_size += 4 + values[v].size();
  std::string data;
  data.reserve(data_size);
  std::vector<Entry> admin, records;
  admin.reserve(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    admin.push_back({"QF." + std::to_string(10 + i), static_cast<uint32_t>(data.size()),
                     static_cast<uint32_t>(defs[i].size()), qdb::kFlagAdmin});
    data += defs[i];
  }
  records.reserve(count);
  for (size_t n = 0; n < count; ++n) {
    std::string key = std::to_string(n);
    if (key.size() < 5) key.insert(0, 5 - key.size(), '0');
    const size_t start = data.size();
    for (size_t f = 0; f < fields.size(); ++f) {
      const std::string_view v = values[n * fields.size() + f];
      qdb::PutLE32(&data, static_cast<uint32_t>(v.size()));
      data.append(v.data(), v.size());
    }
    records.push_back({std::move(key), static_cast<uint32_t>(start),
                       static_cast<uint32_t>(data.size() - start), 0});
  }
  // Index: admin entries, then the items, each from the last key down.
  size_t index_size = 4;
  for (const std::vector<Entry>* list : {&admin, &records}) {
    for (const Entry& e : *list) index_size += e.key.size() + 1 + qdb::kEntryTailSize;
  }
  std::string index;
  index.reserve(index_size);
  qdb::PutLE32(&index, static_cast<uint32_t>(admin.size() + records.size()));
  for (const std::vector<Entry>* list : {&admin, &records}) {
    for (auto e = list->rbegin(); e != list->rend(); ++e) {
      index.append(e->key).push_back('\0');
      qdb::PutLE32(&index, e->position);
      qdb::PutLE32(&index, e->length);
      qdb::PutLE32(&index, e->flags);
    }
  }
  std::string image(qdb::kSignature, 4);
  image.reserve(4 + 4 + qdb::kCheckValueSize + 4 + data.size() + 4 + 4 + index.size());
  const qdb::PasswordKeys keys = qdb::MakePasswordKeys(password);
  // Enciphered where it lies, then appended with its length.
  auto section = [&](std::string& bytes) {
    if (!password.empty()) {
      const size_t chunk = qdb::CipherChunkSize(static_cast<int64_t>(bytes.size()));
      for (size_t at = 0; at < bytes.size(); at += chunk) {
        qdb::CipherChunk(reinterpret_cast<uint8_t*>(&bytes[at]),
                         std::min(chunk, bytes.size() - at), keys.seed);
      }
    }
    qdb::PutLE32(&image, static_cast<uint32_t>(bytes.size()));
    image += bytes;
  };
  if (!password.empty()) {
    image.append(qdb::kPasswordMark, 4);
    image.append(reinterpret_cast<const char*>(keys.check_value.data()), qdb::kCheckValueSize);
  }
  section(data);
  image.append(qdb::kIndexMark, 4);
  section(index);
  return image;
}

// The same bytes from items of named fields. (A test holds them equal to WriteTestStore's file.)
inline std::string TestStoreImage(const std::vector<TestItem>& items,
                                  const std::string& password = "morvitash",
                                  const std::vector<std::string>& fields = AllDefinitionFields()) {
  // The field a name stands for (as the store compares names), found once per name.
  std::vector<std::pair<std::string, size_t>> found;
  auto field_of = [&](const std::string& name) {
    for (const auto& known : found)
      if (known.first == name) return known.second;
    size_t f = 0;
    while (f < fields.size() && qdb::CompareKeys(fields[f], name, false) != 0) ++f;
    found.emplace_back(name, f);
    return f;
  };
  std::vector<std::string_view> values(items.size() * fields.size());
  for (size_t n = 0; n < items.size(); ++n) {
    for (const auto& field : items[n]) {
      const size_t f = field_of(field.first);
      if (f < fields.size()) values[n * fields.size() + f] = field.second;  // the last one counts
    }
  }
  return TestStoreImageOfValues(values, password, fields);
}

inline TestItem Header(const std::string& version = "1.0",
                       const std::string& modified = "2002-05-01") {
  return {{"version", version}, {"created", "2001-01-01"}, {"modified", modified}};
}

}  // namespace tarnex
