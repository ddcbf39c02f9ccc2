#include "store/qdb_list.h"

#include "platform/collate.h"
#include "store/qdb_format.h"

namespace qdb {

int CompareKeys(std::string_view a, std::string_view b, bool case_sensitive) {
  return platform::CollateCompare(a, b, !case_sensitive);
}

}  // namespace qdb

void TCacheList::Stamp(TCache& c, std::string_view key) {
  c.age = ++age_counter_;
  if (order_.empty()) {
    order_.reserve(16);
    stamp_keys_.reserve(1024);
  }
  order_.push_back(AgeStamp{c.age, stamp_keys_.size(), key.size()});
  stamp_keys_ += key;
  if (order_.size() - first_stamp_ > 2 * static_cast<size_t>(Count()) + 64) TrimStamps(true);
}

void TCacheList::TrimStamps(bool live_only) {
  std::string keys;
  size_t kept = 0;
  int pos;
  for (size_t k = first_stamp_; k < order_.size(); ++k) {
    const AgeStamp s = order_[k];
    const std::string_view key = StampKey(s);
    if (live_only && !(Find(key, &pos) && Object(pos).age == s.age)) continue;
    order_[kept++] = AgeStamp{s.age, keys.size(), s.size};
    keys += key;
  }
  order_.resize(kept);
  stamp_keys_.swap(keys);
  first_stamp_ = 0;
}

void TCacheList::Drop(int pos) {
  const size_t size = Object(pos).size;
  total_ -= static_cast<int64_t>(size);
  dead_bodies_ += size;
  Delete(pos);
}

// The live bodies moved together, in list order, into a buffer of their own size.
void TCacheList::Pack() {
  std::string packed;
  packed.reserve(static_cast<size_t>(total_));
  for (int i = 0; i < Count(); ++i) {
    TCache& c = Object(i);
    const size_t at = packed.size();
    packed.append(bodies_, c.at, c.size);
    c.at = at;
  }
  bodies_.swap(packed);
  dead_bodies_ = 0;
}

void TCacheList::Offer(std::string_view key, const std::string& data, const Place* missed) {
  int64_t size = static_cast<int64_t>(data.size());
  if (size >= limit_) return;
  // One search finds whether the key is cached and where it goes (again after evictions, which
  // change the list), none when a lookup has just missed it.
  Place own;
  const Place* place = missed;
  if (!place) {
    own = Locate(key);
    if (own.equal) return;
    place = &own;
  }
  if (total_ + size > limit_) {
    while (total_ + size > limit_ && first_stamp_ < order_.size()) {
      const AgeStamp oldest = order_[first_stamp_++];
      int at;
      if (!Find(StampKey(oldest), &at) || Object(at).age != oldest.age) continue;  // stale
      Drop(at);
      ++evictions_;
    }
    own = Locate(key);
    place = &own;
  }
  // Stamps already taken go once they are half of them.
  if (first_stamp_ > 0 && 2 * first_stamp_ >= order_.size()) TrimStamps(false);
  if (dead_bodies_ > kSlack && dead_bodies_ > static_cast<size_t>(total_)) Pack();
  // Room for a few bodies at once rather than growing from nothing.
  if (bodies_.empty()) bodies_.reserve(std::min<size_t>(static_cast<size_t>(limit_), 4096));
  TCache c;
  c.at = bodies_.size();
  c.size = data.size();
  bodies_.append(data);
  int at;
  try {
    at = AddAt(*place, key, c);
  } catch (...) {
    bodies_.resize(c.at);
    throw;
  }
  Stamp(Object(at), key);
  last_ = at;
  total_ += size;
  ++requests_;
}

bool TCacheList::Lookup(std::string_view key, std::string* data, Place* missed) {
  int pos = last_;
  if (pos < 0 || pos >= Count() || Key(pos) != key) {
    if (missed) {
      *missed = Locate(key);
      if (!missed->equal) return false;
      pos = missed->found.pos;
    } else if (!Find(key, &pos)) {
      return false;
    }
  }
  last_ = pos;
  TCache& c = Object(pos);
  qdb::GrowFor(data, c.size);
  data->assign(bodies_, c.at, c.size);
  // The newest entry keeps its place: a stamp again would change no order.
  if (c.age != age_counter_) Stamp(c, key);
  ++hits_;
  ++requests_;
  return true;
}

void TCacheList::Remove(std::string_view key) {
  int pos;
  if (!Find(key, &pos)) return;
  Drop(pos);
}

int TCacheList::HitPercentage() const {
  if (requests_ == 0) return 0;
  int64_t num = hits_ * 100, q = num / requests_, r = num % requests_;
  if (2 * r > requests_ || (2 * r == requests_ && (q & 1))) ++q;
  return static_cast<int>(q);
}
