// Key lists of the store.
//
//   TQDBList<T>        growable array in pages: with page exponent k a page holds 2^k entries,
//                      the directory 2^k pages, capacity 4^k (k = 1..13). Each page is a ring
//                      (it keeps the slot of its first entry), so insert and delete move entries
//                      within one page plus one carried entry per following page: O(2^k) moves,
//                      about the square root of the count, never the whole array.
//   TQDBStringList<T>  (key, object) pairs over a TQDBList; sorted (unique keys, binary search)
//                      or not, keys compared with the system's collation, case-sensitive or not.
//   TIndexList         keys with their TIndex entries (position, length and flags of a body).
//   TCacheList         recently read item bodies by key (raw bytes), with the cache's statistics.
// Container errors raise EQDBListError.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/qdb_errors.h"

template <class T>
class TQDBList {
 public:
  static constexpr int kMaxExponent = 13;
  static constexpr int64_t kMaxCapacityRequest = 268402689;

  int Count() const { return count_; }
  int Capacity() const { return 1 << (2 * k_); }
  int PageExponent() const { return k_; }

  // Capacity for at least n entries: 4^k with the smallest k >= 1 where 4^k > n.
  void SetCapacity(int64_t n) {
    if (n < count_ || n > kMaxCapacityRequest) throw EQDBListError(qdb::kMsgOutOfBounds);
    int k = 1;
    while ((int64_t{1} << (2 * k)) <= n) ++k;
    if (k > kMaxExponent) throw EQDBListError(qdb::kMsgOutOfBounds);
    if (k != k_) Repage(k);
  }

  T& operator[](int i) {
    Check(i);
    return Slot(i >> k_, i & Mask());
  }
  const T& operator[](int i) const {
    Check(i);
    return const_cast<TQDBList*>(this)->Slot(i >> k_, i & Mask());
  }

  void Exchange(int i, int j) { std::swap((*this)[i], (*this)[j]); }

  // Moves the entries after i within i's page; every following page turns by one slot (its
  // start moves back) and takes the last entry of the page below into its first slot.
  void Insert(int i, T value) {
    if (i < 0 || i > count_) throw EQDBListError(qdb::kMsgOutOfBounds);
    if (count_ == Capacity()) SetCapacity(int64_t{count_} + 1);
    const int page = 1 << k_, mask = Mask();
    if ((count_ & mask) == 0) AddPage();
    const int top = count_ >> k_, pi = i >> k_;
    for (int p = top; p > pi; --p) {
      start_[p] = (start_[p] - 1) & mask;
      Slot(p, 0) = std::move(Slot(p - 1, page - 1));
    }
    const int off = i & mask, end = pi == top ? (count_ & mask) : page - 1;
    for (int j = end; j > off; --j) Slot(pi, j) = std::move(Slot(pi, j - 1));
    Slot(pi, off) = std::move(value);
    ++count_;
  }

  void Append(T value) { Insert(count_, std::move(value)); }

  void Delete(int i) {
    Check(i);
    const int page = 1 << k_, mask = Mask();
    const int top = (count_ - 1) >> k_, pi = i >> k_;
    const int off = i & mask, last = pi == top ? ((count_ - 1) & mask) : page - 1;
    for (int j = off; j < last; ++j) Slot(pi, j) = std::move(Slot(pi, j + 1));
    for (int p = pi + 1; p <= top; ++p) {
      Slot(p - 1, page - 1) = std::move(Slot(p, 0));
      start_[p] = (start_[p] + 1) & mask;
    }
    Slot(top, (count_ - 1) & mask) = T();
    --count_;
    if ((count_ & mask) == 0) {
      pages_.pop_back();
      start_.pop_back();
    }
  }

  void Clear() {
    pages_.clear();
    start_.clear();
    count_ = 0;
    k_ = 1;
  }

 private:
  int Mask() const { return (1 << k_) - 1; }
  T& Slot(int page, int j) { return pages_[page][(start_[page] + j) & Mask()]; }
  void Check(int i) const {
    if (i < 0 || i >= count_) throw EQDBListError(qdb::kMsgOutOfBounds);
  }
  void AddPage() {
    try {
      pages_.emplace_back(new T[size_t{1} << k_]);
      start_.push_back(0);
    } catch (const std::bad_alloc&) {
      throw EQDBListError(qdb::kMsgNoMemory);
    }
  }
  void Repage(int k) {
    try {
      std::vector<std::unique_ptr<T[]>> pages;
      const int size = 1 << k, mask = size - 1;
      for (int i = 0; i < count_; ++i) {
        if ((i & mask) == 0) pages.emplace_back(new T[size]);
        pages[i >> k][i & mask] = std::move(Slot(i >> k_, i & Mask()));
      }
      pages_ = std::move(pages);
      start_.assign(pages_.size(), 0);
      k_ = k;
    } catch (const std::bad_alloc&) {
      throw EQDBListError(qdb::kMsgNoMemory);
    }
  }

  int k_ = 1;
  int count_ = 0;
  std::vector<std::unique_ptr<T[]>> pages_;  // the pages in use; the last is the top page
  std::vector<int> start_;                   // per page: the slot holding its first entry
};

namespace qdb {
// The store's key comparison (the system's collation).
int CompareKeys(std::string_view a, std::string_view b, bool case_sensitive);
}  // namespace qdb

template <class T>
class TQDBStringList {
 public:
  struct Entry {
    std::string key;
    T object{};
  };

  int Count() const { return list_.Count(); }
  bool Sorted() const { return sorted_; }
  bool CaseSensitive() const { return case_sensitive_; }
  const std::string& Key(int i) const { return list_[i]->key; }
  T& Object(int i) { return list_[i]->object; }
  const T& Object(int i) const { return list_[i]->object; }
  void SetCapacity(int64_t n) { list_.SetCapacity(n); }
  int Capacity() const { return list_.Capacity(); }

  int Compare(std::string_view a, std::string_view b) const {
    if (raw_order_) return a.compare(b);
    return qdb::CompareKeys(a, b, case_sensitive_);
  }

  // Binary search: true when found; *pos is the first equal entry or the place the key belongs.
  bool Find(std::string_view key, int* pos) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (hi >= lo) {
      int mid = (lo + hi) / 2;
      int c = Compare(list_[mid]->key, key);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (c == 0) {
          found = true;
          lo = mid;
        }
      }
    }
    *pos = lo;
    return found;
  }

  int Add(std::string key, T object) {
    int pos = Count();
    if (sorted_ && Find(key, &pos)) throw EQDBListError(qdb::kMsgDuplicate);
    std::unique_ptr<Entry> e;
    try {
      e.reset(new Entry{std::move(key), std::move(object)});
    } catch (const std::bad_alloc&) {
      throw EQDBListError(qdb::kMsgNoMemory);
    }
    list_.Insert(pos, std::move(e));
    return pos;
  }

  void Delete(int i) { list_.Delete(i); }
  void Clear() { list_.Clear(); }

  void SetCaseSensitive(bool flag) {
    if (flag == case_sensitive_) return;
    case_sensitive_ = flag;
    if (flag) return;
    for (int i = Count() - 1; i >= 1; --i) {
      if (Compare(list_[i]->key, list_[i - 1]->key) == 0) Delete(i);
    }
  }

  // Entries appended in descending order become ascending: reverse once and mark sorted.
  void MakeSorted() {
    if (sorted_) return;
    for (int i = 0, j = Count() - 1; i < j; ++i, --j) list_.Exchange(i, j);
    sorted_ = true;
  }
  void SetSorted(bool flag) { sorted_ = flag; }

  // A file written under another collation (or damaged) may hold its keys out of order, and a
  // binary search would then miss keys and let duplicates in. One pass checks the order; when it
  // is wrong the entries are sorted, equal keys keeping their order, none dropped. True when the
  // entries had to be sorted.
  bool EnsureOrder() {
    const int n = Count();
    int i = 1;
    while (i < n && Compare(list_[i - 1]->key, list_[i]->key) <= 0) ++i;
    if (i >= n) return false;
    std::vector<std::unique_ptr<Entry>> all;
    all.reserve(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) all.push_back(std::move(list_[j]));
    std::stable_sort(all.begin(), all.end(),
                     [this](const std::unique_ptr<Entry>& a, const std::unique_ptr<Entry>& b) {
                       return Compare(a->key, b->key) < 0;
                     });
    for (int j = 0; j < n; ++j) list_[j] = std::move(all[static_cast<size_t>(j)]);
    return true;
  }

 protected:
  // Keys ordered by their bytes instead of the collation (two different keys never compare
  // equal).
  void SetRawOrder(bool flag) { raw_order_ = flag; }

 private:
  TQDBList<std::unique_ptr<Entry>> list_;  // entries by pointer: inserts move pointers only
  bool sorted_ = false;
  bool case_sensitive_ = false;
  bool raw_order_ = false;
};

// Where an item's body lies in the data section.
struct TIndex {
  int32_t position = 0;
  int32_t length = 0;
  uint32_t flags = 0;
};

class TIndexList : public TQDBStringList<TIndex> {
 public:
  void EmptyAndClear() {
    for (int i = Count() - 1; i >= 0; --i) Delete(i);
  }
};

struct TCache {
  std::string data;
  uint64_t age = 0;
};

class TCacheList : public TQDBStringList<TCache> {
 public:
  // Keyed on the raw bytes: keys the collation calls equal are still different items.
  TCacheList() {
    SetSorted(true);
    SetCaseSensitive(true);
    SetRawOrder(true);
  }

  int SizeLimit() const { return limit_; }
  // Setting the limit empties the cache and its statistics.
  void SetSizeLimit(int limit) {
    limit_ = limit;
    Empty();
    ResetStatistics();
  }
  void Empty() {
    Clear();
    order_.clear();
    total_ = 0;
  }
  void ResetStatistics() { hits_ = requests_ = evictions_ = 0; }

  // A copy of an item read or written, unless it is too big or already cached.
  void Offer(const std::string& key, const std::string& data);
  // A hit copies the cached bytes to *data.
  bool Lookup(const std::string& key, std::string* data);
  void Remove(const std::string& key);
  // Percentage of cached reads, rounded to nearest (halves to even); 0 without requests.
  int HitPercentage() const;

  int64_t Total() const { return total_; }
  int64_t Hits() const { return hits_; }
  int64_t Requests() const { return requests_; }
  int64_t Evictions() const { return evictions_; }

 private:
  int limit_ = 65536;
  int64_t total_ = 0;
  int64_t hits_ = 0, requests_ = 0, evictions_ = 0;
  uint64_t age_counter_ = 0;
  // Age stamps in the order given, oldest first, with the key each was given to. An entry whose
  // key has since been removed or stamped again is stale and skipped, so that finding the
  // oldest entry does not scan the whole cache.
  std::deque<std::pair<uint64_t, std::string>> order_;
  void Stamp(TCache& c, const std::string& key);
};
