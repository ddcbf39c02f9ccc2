#include "store/qdb_list.h"

#include "platform/collate.h"

namespace qdb {

int CompareKeys(std::string_view a, std::string_view b, bool case_sensitive) {
  return platform::CollateCompare(a, b, !case_sensitive);
}

}  // namespace qdb

void TCacheList::Stamp(TCache& c, const std::string& key) {
  c.age = ++age_counter_;
  order_.emplace_back(c.age, key);
  if (order_.size() > 2 * static_cast<size_t>(Count()) + 64) {
    // Drop the stale stamps.
    std::deque<std::pair<uint64_t, std::string>> live;
    int pos;
    for (auto& o : order_) {
      if (Find(o.second, &pos) && Object(pos).age == o.first) live.push_back(std::move(o));
    }
    order_.swap(live);
  }
}

void TCacheList::Offer(const std::string& key, const std::string& data) {
  int64_t size = static_cast<int64_t>(data.size());
  if (size >= limit_) return;
  int pos;
  if (Find(key, &pos)) return;
  while (total_ + size > limit_ && !order_.empty()) {
    auto oldest = std::move(order_.front());
    order_.pop_front();
    int at;
    if (!Find(oldest.second, &at) || Object(at).age != oldest.first) continue;  // stale
    total_ -= static_cast<int64_t>(Object(at).data.size());
    Delete(at);
    ++evictions_;
  }
  int at = Add(key, TCache{data, 0});
  Stamp(Object(at), key);
  total_ += size;
  ++requests_;
}

bool TCacheList::Lookup(const std::string& key, std::string* data) {
  int pos;
  if (!Find(key, &pos)) return false;
  TCache& c = Object(pos);
  *data = c.data;
  Stamp(c, key);
  ++hits_;
  ++requests_;
  return true;
}

void TCacheList::Remove(const std::string& key) {
  int pos;
  if (!Find(key, &pos)) return;
  total_ -= static_cast<int64_t>(Object(pos).data.size());
  Delete(pos);
}

int TCacheList::HitPercentage() const {
  if (requests_ == 0) return 0;
  int64_t num = hits_ * 100, q = num / requests_, r = num % requests_;
  if (2 * r > requests_ || (2 * r == requests_ && (q & 1))) ++q;
  return static_cast<int>(q);
}
