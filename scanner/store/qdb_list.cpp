#include "store/qdb_list.h"

#include "platform/collate.h"

namespace qdb {

int CompareKeys(std::string_view a, std::string_view b, bool case_sensitive) {
  return platform::CollateCompare(a, b, !case_sensitive);
}

}  // namespace qdb

void TCacheList::Offer(const std::string& key, const std::string& data) {
  int64_t size = static_cast<int64_t>(data.size());
  if (size >= limit_) return;
  int pos;
  if (Find(key, &pos)) return;
  while (total_ + size > limit_ && Count() > 0) {
    int oldest = 0;
    for (int i = 1; i < Count(); ++i) {
      if (Object(i).age < Object(oldest).age) oldest = i;
    }
    total_ -= static_cast<int64_t>(Object(oldest).data.size());
    Delete(oldest);
    ++evictions_;
  }
  Add(key, TCache{data, ++age_counter_});
  total_ += size;
  ++requests_;
}

bool TCacheList::Lookup(const std::string& key, std::string* data) {
  int pos;
  if (!Find(key, &pos)) return false;
  TCache& c = Object(pos);
  *data = c.data;
  c.age = ++age_counter_;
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
