#include "binary_form.h"

#include <unordered_map>

#include "storage_format.h"

namespace zlmsg {

const char* ReadStatusText(ReadStatus s) {
  switch (s) {
    case ReadStatus::kOk: return "ok";
    case ReadStatus::kBadMagic: return "not a message file (wrong signature)";
    case ReadStatus::kTruncated: return "the file ends inside a record";
    case ReadStatus::kTooDeep: return "keys are nested too deeply";
    case ReadStatus::kTooLarge: return "a name or the file is larger than allowed";
  }
  return "unknown error";
}

namespace {

// Where each name of a key stands, so that a repeated name replaces the earlier entry as the
// registry would. A key of a message holds a handful of names, looked through in place; a key
// with many gets a hash map, so that a file of many values stays linear to read.
template <typename Entry>
class NameIndex {
 public:
  explicit NameIndex(const std::vector<Entry>& entries) : entries_(entries) {}
  // Position of the entry with this name, or the number of entries when there is none.
  size_t Find(const std::string& name) {
    if (!hashed_ && entries_.size() <= kLinearNames) {
      for (size_t i = 0; i < entries_.size(); ++i)
        if (NamesEqual(entries_[i].name, name)) return i;
      return entries_.size();
    }
    if (!hashed_) {
      for (size_t i = 0; i < entries_.size(); ++i) map_.emplace(AsciiLower(entries_[i].name), i);
      hashed_ = true;
    }
    auto it = map_.find(AsciiLower(name));
    return it == map_.end() ? entries_.size() : it->second;
  }
  // The entry just appended.
  void Appended() {
    if (hashed_) map_.emplace(AsciiLower(entries_.back().name), entries_.size() - 1);
  }

 private:
  static constexpr size_t kLinearNames = 16;
  const std::vector<Entry>& entries_;
  bool hashed_ = false;
  std::unordered_map<std::string, size_t> map_;
};

class Reader {
 public:
  Reader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}

  ReadStatus Key(TreeKey& key, uint32_t depth) {
    if (depth > kMaxKeyDepth) return ReadStatus::kTooDeep;
    // A key named twice in a file is read into the same key, so what it holds already counts.
    NameIndex<TreeValue> values(key.values);
    uint32_t count;
    if (!GetU32(p_, end_, count)) return ReadStatus::kTruncated;
    key.values.reserve(key.values.size() + Room(count));
    // Counts are never used to allocate: each record takes at least 12 bytes, so a count larger
    // than the file simply ends as a truncated file with its complete records kept.
    for (uint32_t i = 0; i < count; ++i) {
      std::string name;
      uint32_t type, size;
      ReadStatus s = Name(name);
      if (s != ReadStatus::kOk) return s;
      if (!GetU32(p_, end_, type) || !GetU32(p_, end_, size)) return ReadStatus::kTruncated;
      if (size > Left()) return ReadStatus::kTruncated;
      const uint8_t* data = p_;
      p_ += size;
      // A file cannot set the store's own bookkeeping value.
      if (NamesEqual(name, kReferenceCount)) continue;
      size_t at = values.Find(name);
      if (at == key.values.size()) {
        key.values.push_back(TreeValue{std::move(name), type, std::vector<uint8_t>(data, p_)});
        values.Appended();
      } else {
        key.values[at].type = type;
        key.values[at].data.assign(data, p_);
      }
    }
    NameIndex<TreeSubkey> subkeys(key.subkeys);
    if (!GetU32(p_, end_, count)) return ReadStatus::kTruncated;
    key.subkeys.reserve(key.subkeys.size() + Room(count));
    for (uint32_t i = 0; i < count; ++i) {
      std::string name;
      ReadStatus s = Name(name);
      if (s != ReadStatus::kOk) return s;
      size_t at = subkeys.Find(name);
      if (at == key.subkeys.size()) {
        key.subkeys.push_back(TreeSubkey{std::move(name), {}});
        subkeys.Appended();
      }
      s = Key(key.subkeys[at].key, depth + 1);
      if (s != ReadStatus::kOk) return s;
    }
    return ReadStatus::kOk;
  }

 private:
  size_t Left() const { return size_t(end_ - p_); }
  // Room to set aside for a count of records: never more than the bytes left could hold (a
  // record takes at least 12 bytes) nor more than a key of a message has, so a hostile count
  // sets aside nothing beyond that.
  size_t Room(uint32_t count) const {
    size_t room = count < kReservedRecords ? count : kReservedRecords;
    return room < Left() / 12 ? room : Left() / 12;
  }
  static constexpr size_t kReservedRecords = 32;

  ReadStatus Name(std::string& name) {
    uint32_t n;
    if (!GetU32(p_, end_, n)) return ReadStatus::kTruncated;
    if (n > kMaxNameLength) return ReadStatus::kTooLarge;
    if (n > Left()) return ReadStatus::kTruncated;
    name.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return ReadStatus::kOk;
  }

  const uint8_t* p_;
  const uint8_t* end_;
};

void PutName(std::vector<uint8_t>& out, const std::string& name) {
  PutU32(out, uint32_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

void PutKey(std::vector<uint8_t>& out, const TreeKey& key) {
  uint32_t count = 0;
  for (const auto& v : key.values) count += !NamesEqual(v.name, kReferenceCount);
  PutU32(out, count);
  for (const auto& v : key.values) {
    if (NamesEqual(v.name, kReferenceCount)) continue;
    PutName(out, v.name);
    PutU32(out, v.type);
    PutU32(out, uint32_t(v.data.size()));
    out.insert(out.end(), v.data.begin(), v.data.end());
  }
  PutU32(out, uint32_t(key.subkeys.size()));
  for (const auto& s : key.subkeys) {
    PutName(out, s.name);
    PutKey(out, s.key);
  }
}

}  // namespace

ReadStatus ReadBinary(const uint8_t* data, size_t size, TreeKey& root) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  uint32_t magic;
  if (!GetU32(p, end, magic) || magic != STORAGE_MAGIC) return ReadStatus::kBadMagic;
  if (size > kMaxFileSize) return ReadStatus::kTooLarge;
  return Reader(p, end).Key(root, 0);
}

std::vector<uint8_t> WriteBinary(const TreeKey& root) {
  std::vector<uint8_t> out;
  PutU32(out, STORAGE_MAGIC);
  PutKey(out, root);
  return out;
}

}  // namespace zlmsg
