// Key lists of the store.
//
//   TQDBList<T>        growable array in slotted pages of at most 512 entries that split when
//                      full and join a neighbour when deletes leave them small, found through a
//                      Fenwick tree of the page sizes: entry i, insert and delete cost O(log n)
//                      plus a move of at most 1 KB of slot numbers within one page (and, once
//                      per split or join of a page, a pass over the index nodes after it). It
//                      reports the capacity 4^k of the store's lists (k = 1..13).
//   TQDBStringList<T>  (key, object) pairs over a TQDBList; sorted (unique keys, binary search)
//                      or not, in the system's collation order, case-sensitive or not. Each
//                      entry holds the first 16 bytes of its key's sort key, which decide a
//                      comparison unless they tie; then the collation compares the keys.
//                      A search is one binary search over a contiguous array of the pages' last
//                      keys, then one within a page.
//   TIndexList         keys with their TIndex entries (position, length and flags of a body).
//   TCacheList         recently read item bodies by key (raw bytes), with the cache's statistics.
// Container errors raise EQDBListError.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/qdb_errors.h"
#include "store/qdb_sortkey.h"

template <class T>
class TQDBList {
 public:
  static constexpr int kMaxExponent = 13;
  static constexpr int64_t kMaxCapacityRequest = 268402689;
  // Entries per page before it splits in two. Inserting moves only 2-byte slot numbers, so a
  // page can be large; the limit keeps the pages' binary search short and page splits rare.
  static constexpr size_t kPageSize = 512;
  // A page this small after a delete joins a neighbour when both fit in half a page, so that
  // deletes cannot leave many nearly empty pages behind.
  static constexpr size_t kMergeBelow = kPageSize / 8;

  int Count() const { return count_; }
  // The capacity the list reports: 4^k, the smallest above the count (k = 1..13). Storage grows
  // page by page whatever this says.
  int Capacity() const { return 1 << (2 * k_); }
  int PageExponent() const { return k_; }

  // Capacity for at least n entries: 4^k with the smallest k >= 1 where 4^k > n.
  void SetCapacity(int64_t n) {
    if (n < count_ || n > kMaxCapacityRequest) throw EQDBListError(qdb::kMsgOutOfBounds);
    int k = 1;
    while ((int64_t{1} << (2 * k)) <= n) ++k;
    if (k > kMaxExponent) throw EQDBListError(qdb::kMsgOutOfBounds);
    k_ = k;
  }

  T& operator[](int i) {
    Check(i);
    const Place at = Locate(i);
    return pages_[at.page]->At(at.offset);
  }
  const T& operator[](int i) const { return const_cast<TQDBList&>(*this)[i]; }

  void Exchange(int i, int j) { std::swap((*this)[i], (*this)[j]); }

  // Shifts only the slot numbers after i within i's page; a page grown past kPageSize splits
  // in two.
  void Insert(int i, T value) {
    if (i < 0 || i > count_) throw EQDBListError(qdb::kMsgOutOfBounds);
    if (count_ == Capacity()) SetCapacity(int64_t{count_} + 1);
    bool added = false;
    try {
      // Appending to a full last page starts a new one (a file's index loads this way).
      if (pages_.empty() || (i == count_ && pages_.back()->Size() >= kPageSize)) {
        AddPage();
        added = true;
      }
      Place at{pages_.size() - 1, pages_.back()->Size()};
      if (i < count_) at = Locate(i);
      Page& page = *pages_[at.page];
      page.Insert(at.offset, std::move(value));
      AddToIndex(at.page, 1);
      ++count_;
      if (page.Size() > kPageSize) Split(at.page);
    } catch (const std::bad_alloc&) {
      if (added && pages_.back()->Size() == 0) {  // no empty page is left behind
        pages_.pop_back();
        index_.pop_back();
        ++layout_;
      }
      throw EQDBListError(qdb::kMsgNoMemory);
    }
  }

  void Append(T value) { Insert(count_, std::move(value)); }

  void Delete(int i) {
    Check(i);
    const Place at = Locate(i);
    Page& page = *pages_[at.page];
    page.Erase(at.offset);
    --count_;
    if (page.Size() == 0) {
      pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(at.page));
      ++layout_;
      RebuildIndexFrom(at.page);
    } else {
      AddToIndex(at.page, -1);
      if (page.Size() < kMergeBelow) MergeSmall(at.page);
    }
  }

  // The pages themselves, for searches that look at a page's ends before its entries.
  size_t PageCount() const { return pages_.size(); }
  size_t PageSize(size_t p) const { return pages_[p]->Size(); }
  // Entry `offset` of page p, and the page's last entry.
  const T& PageEntry(size_t p, size_t offset) const { return pages_[p]->At(offset); }
  const T& PageBack(size_t p) const { return pages_[p]->At(pages_[p]->Size() - 1); }
  int PageStart(size_t p) const { return Prefix(p); }
  // The first offset in page p whose entry e has less(e) false (the page ordered by less).
  template <class Less>
  size_t PageLowerBound(size_t p, Less less) const {
    return pages_[p]->LowerBound(less);
  }
  size_t PageOf(int i) const {
    Check(i);
    return Locate(i).page;
  }
  // Changes whenever pages are added, split, joined or removed.
  uint64_t Layout() const { return layout_; }
  // Calls f(entry) for every entry from the first to the last, page by page (no search).
  template <class F>
  void ForEach(F f) {
    for (auto& page : pages_) {
      for (size_t j = 0; j < page->Size(); ++j) f(page->At(j));
    }
  }
  // Calls f(entry) for every entry from the last to the first, page by page (no search).
  template <class F>
  void ForEachFromLast(F f) const {
    for (size_t p = pages_.size(); p-- > 0;) {
      const Page& page = *pages_[p];
      for (size_t j = page.Size(); j-- > 0;) f(page.At(j));
    }
  }

  void Clear() {
    ++layout_;
    pages_.clear();
    index_.clear();
    count_ = 0;
    k_ = 1;
  }

 private:
  // A slotted page: entries stay where they were stored and a directory of 2-byte slot numbers
  // keeps their order, so an insert or delete moves a few hundred bytes of slot numbers instead
  // of the entries themselves (keys with their text). Freed slots are reused.
  class Page {
   public:
    size_t Size() const { return order_.size(); }
    T& At(size_t offset) { return slots_[order_[offset]]; }
    const T& At(size_t offset) const { return slots_[order_[offset]]; }
    void Insert(size_t offset, T value) {
      // Room first (doubling), so that nothing below can fail half done.
      if (order_.size() == order_.capacity()) order_.reserve(std::max<size_t>(16, 2 * order_.size()));
      uint16_t slot;
      if (!free_.empty()) {
        slot = free_.back();
        slots_[slot] = std::move(value);
        free_.pop_back();
      } else {
        slots_.push_back(std::move(value));
        slot = static_cast<uint16_t>(slots_.size() - 1);
      }
      order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(offset), slot);
    }
    void Erase(size_t offset) {
      const uint16_t slot = order_[offset];
      order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(offset));
      slots_[slot] = T();  // gives back what the entry holds (a key's text)
      try {
        free_.push_back(slot);
      } catch (const std::bad_alloc&) {
        // The slot is just not reused; the page stays correct.
      }
    }
    // In a big list the page is not in the processor's caches, and each probe would wait for
    // memory twice (slot number, then entry). The slot directory is fetched at once, and each
    // probe fetches the entries of both possible next probes while it compares.
    template <class Less>
    size_t LowerBound(Less less) const {
      const uint16_t* order = order_.data();
      const size_t n = order_.size();
      for (size_t byte = 0; byte < n * sizeof(uint16_t); byte += 64) Prefetch(order + byte / 2);
      size_t a = 0, b = n;
      if (n > 0) {  // the first probe and both second ones
        Prefetch(&slots_[order[n / 2]]);
        if (n / 2 > 0) Prefetch(&slots_[order[n / 4]]);
        if (n / 2 + 1 < n) Prefetch(&slots_[order[(n / 2 + 1 + n) / 2]]);
      }
      while (a < b) {
        const size_t mid = (a + b) / 2;
        // The probes two steps ahead: a compare is too short to wait out one memory access.
        const size_t left = (a + mid) / 2, right = (mid + 1 + b) / 2;
        if (a < left) Prefetch(&slots_[order[(a + left) / 2]]);
        if (left + 1 < mid) Prefetch(&slots_[order[(left + 1 + mid) / 2]]);
        if (mid + 1 < right) Prefetch(&slots_[order[(mid + 1 + right) / 2]]);
        if (right + 1 < b) Prefetch(&slots_[order[(right + 1 + b) / 2]]);
        if (less(slots_[order[mid]])) {
          a = mid + 1;
        } else {
          b = mid;
        }
      }
      return a;
    }
    // Moves entries [from, Size()) to the end of `to`, in order, and stores the entries left
    // here in their order again, without free slots. All memory is taken first: a failure
    // changes nothing.
    void MoveTail(size_t from, Page& to) {
      const size_t n = order_.size() - from;
      to.slots_.reserve(to.slots_.size() + n);
      to.order_.reserve(to.order_.size() + n);
      std::vector<T> kept;
      kept.reserve(from);
      for (size_t j = from; j < order_.size(); ++j) {
        to.slots_.push_back(std::move(At(j)));
        to.order_.push_back(static_cast<uint16_t>(to.slots_.size() - 1));
      }
      for (size_t j = 0; j < from; ++j) kept.push_back(std::move(At(j)));
      slots_.swap(kept);
      order_.resize(from);
      for (size_t j = 0; j < from; ++j) order_[j] = static_cast<uint16_t>(j);
      free_.clear();
    }

   private:
    static void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
      __builtin_prefetch(p);
#else
      (void)p;
#endif
    }

    std::vector<T> slots_;         // entries in the order they came
    std::vector<uint16_t> order_;  // slot numbers in list order
    std::vector<uint16_t> free_;   // slots of deleted entries
  };
  static_assert(kPageSize < 65535, "slot numbers are 16 bits");

  struct Place {
    size_t page;
    size_t offset;
  };

  void Check(int i) const {
    if (i < 0 || i >= count_) throw EQDBListError(qdb::kMsgOutOfBounds);
  }

  // The index is a Fenwick tree over the page sizes: the page holding entry i is found, and a
  // page's size changed, in O(log pages).
  Place Locate(int i) const {
    const size_t pages = pages_.size();
    const int* index = index_.data();
    size_t pos = 0;
    int rest = i;
    for (size_t step = HighestBit(pages); step > 0; step /= 2) {
      if (pos + step <= pages && index[pos + step] <= rest) {
        pos += step;
        rest -= index[pos];
      }
    }
    return Place{pos, static_cast<size_t>(rest)};
  }
  // The highest power of two not above n (0 for 0).
  static size_t HighestBit(size_t n) {
    while (n & (n - 1)) n &= n - 1;
    return n;
  }
  void AddToIndex(size_t page, int by) {
    const size_t end = index_.size();
    for (size_t n = page + 1; n < end; n += n & (~n + 1)) index_[n] += by;
  }
  // Sum of the sizes of the first n pages.
  int Prefix(size_t n) const {
    int sum = 0;
    for (; n > 0; n -= n & (~n + 1)) sum += index_[n];
    return sum;
  }
  // A new empty page at the end; its index node covers the pages below it that it spans.
  void AddPage() {
    if (index_.empty()) index_.push_back(0);
    ++layout_;
    pages_.push_back(std::unique_ptr<Page>(new Page()));
    try {
      const size_t n = pages_.size();
      index_.push_back(Prefix(n - 1) - Prefix(n - (n & (~n + 1))));
    } catch (...) {
      pages_.pop_back();
      throw;
    }
  }
  // After pages from `first` on were added, resized or removed (the pages before it as they
  // were): only the index nodes that cover those pages are computed again. The nodes before
  // them that end in a node after them are the ones on the sum path of `first`. Linear in the
  // pages after `first`, once per hundreds of inserts or deletes; it runs without allocating
  // when the index had room (Split reserves it).
  void RebuildIndexFrom(size_t first) {
    index_.resize(pages_.size() + 1);
    index_[0] = 0;
    const size_t end = index_.size();
    for (size_t n = first + 1; n < end; ++n) index_[n] = static_cast<int>(pages_[n - 1]->Size());
    for (size_t m = first; m > 0; m -= m & (~m + 1)) {
      const size_t up = m + (m & (~m + 1));
      if (up < end) index_[up] += index_[m];
    }
    for (size_t n = first + 1; n < end; ++n) {
      const size_t up = n + (n & (~n + 1));
      if (up < end) index_[up] += index_[n];
    }
  }
  // Moves the upper half of a full page into a new page after it. Without the memory for that
  // the page just stays bigger: the list is correct either way.
  void Split(size_t p) {
    std::unique_ptr<Page> upper;
    try {
      upper.reset(new Page());
      // Room by doubling: reserving one more each time would copy every page pointer per split.
      if (pages_.size() == pages_.capacity()) pages_.reserve(2 * pages_.size());
      if (index_.size() == index_.capacity()) index_.reserve(2 * index_.size());
      pages_[p]->MoveTail(pages_[p]->Size() / 2, *upper);
    } catch (const std::bad_alloc&) {
      return;
    }
    pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(p) + 1, std::move(upper));
    ++layout_;
    RebuildIndexFrom(p);
  }
  // Joins small page p with a neighbour when the two fit in half a page.
  void MergeSmall(size_t p) {
    size_t lower = p;
    if (p + 1 < pages_.size() && pages_[p]->Size() + pages_[p + 1]->Size() <= kPageSize / 2) {
      lower = p;
    } else if (p > 0 && pages_[p - 1]->Size() + pages_[p]->Size() <= kPageSize / 2) {
      lower = p - 1;
    } else {
      return;
    }
    try {
      pages_[lower + 1]->MoveTail(0, *pages_[lower]);
    } catch (const std::bad_alloc&) {
      return;
    }
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(lower) + 1);
    ++layout_;
    RebuildIndexFrom(lower);
  }

  int k_ = 1;
  int count_ = 0;
  uint64_t layout_ = 0;
  // Pages in list order, each at most kPageSize + 1 entries. Held by pointer so that adding a
  // page in the middle moves 8 bytes per later page, not its vectors.
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<int> index_;   // Fenwick tree of the page sizes, 1-based
};

namespace qdb {
// The store's key comparison (the system's collation).
int CompareKeys(std::string_view a, std::string_view b, bool case_sensitive);
}  // namespace qdb

template <class T>
class TQDBStringList {
 public:
  // The first bytes of a key's sort key (in raw order: of the key), as two big-endian numbers
  // padded with zero bytes. Kept inside the entry, they decide most comparisons of a search
  // without touching other memory; on a tie the keys themselves are compared.
  struct Head {
    uint64_t hi = 0, lo = 0;
  };
  // The head first: a probe of a search then reads 16 bytes that never straddle a cache line.
  struct Entry {
    Head head;
    std::string key;
    T object{};
  };

  int Count() const { return list_.Count(); }
  bool Sorted() const { return sorted_; }
  bool CaseSensitive() const { return case_sensitive_; }
  const std::string& Key(int i) const { return list_[i].key; }
  T& Object(int i) { return list_[i].object; }
  const T& Object(int i) const { return list_[i].object; }
  void SetCapacity(int64_t n) { list_.SetCapacity(n); }
  int Capacity() const { return list_.Capacity(); }

  int Compare(std::string_view a, std::string_view b) const {
    if (raw_order_) return a.compare(b);
    return qdb::CompareKeys(a, b, case_sensitive_);
  }

  // Binary search: true when found; *pos is the first equal entry or the place the key belongs.
  // The key is turned into its sort key once; every probe then compares bytes.
  bool Find(std::string_view key, int* pos) const {
    return FindOrder(Probe{HeadOf(key), key}, pos);
  }

  int Add(std::string key, T object) {
    Entry entry{Head(), std::move(key), std::move(object)};
    int pos = Count();
    if (sorted_) {
      if (!keys_current_) RemakeSortKeys();
      entry.head = HeadOf(entry.key);
      if (FindOrder(Probe{entry.head, entry.key}, &pos)) throw EQDBListError(qdb::kMsgDuplicate);
    } else {
      keys_current_ = false;  // made when the list becomes sorted, all at once
    }
    const uint64_t layout = list_.Layout();
    const size_t pages = list_.PageCount();
    // The page the key goes to: the one Find chose, or the last one for a key past every key.
    const size_t p = pos < Count() ? list_.PageOf(pos) : (pages > 0 ? pages - 1 : 0);
    try {
      list_.Insert(pos, std::move(entry));
    } catch (...) {
      if (list_.Layout() != layout) SyncLastKeys();
      throw;
    }
    try {
      if (!lasts_valid_) {
        SyncLastKeys();
      } else if (list_.Layout() == layout) {
        // Only a key placed past every key changes a page's last key.
        if (pos == Count() - 1) lasts_.back() = LastOf(list_.PageBack(list_.PageCount() - 1));
      } else if (list_.PageCount() == pages + 1) {
        // Page p split in two, or a new page followed it: two last keys where there was one.
        lasts_.insert(lasts_.begin() + static_cast<std::ptrdiff_t>(p), Last());
        for (size_t q = p; q < p + 2 && q < list_.PageCount(); ++q)
          lasts_[q] = LastOf(list_.PageBack(q));
      } else {
        SyncLastKeys();
      }
    } catch (const std::bad_alloc&) {
      SyncLastKeys();  // the key is in; only the copies are redone (or searched without)
    }
    return pos;
  }

  void Delete(int i) {
    const size_t p = list_.PageOf(i);
    const bool last_of_page = list_.PageStart(p) + static_cast<int>(list_.PageSize(p)) - 1 == i;
    const uint64_t layout = list_.Layout();
    list_.Delete(i);
    if (list_.Layout() != layout || !lasts_valid_) {
      SyncLastKeys();
    } else if (last_of_page) {
      try {
        lasts_[p] = LastOf(list_.PageBack(p));
      } catch (const std::bad_alloc&) {
        lasts_valid_ = false;
      }
    }
  }
  void Clear() {
    list_.Clear();
    lasts_.clear();
    lasts_valid_ = true;
    keys_current_ = true;
  }
  // Calls f(key, object) for every entry from the last key to the first.
  template <class F>
  void ForEachFromLast(F f) const {
    list_.ForEachFromLast([&f](const Entry& e) { f(e.key, e.object); });
  }

  void SetCaseSensitive(bool flag) {
    if (flag == case_sensitive_) return;
    case_sensitive_ = flag;
    RemakeSortKeys();
    SyncLastKeys();
    if (flag) return;
    for (int i = Count() - 1; i >= 1; --i) {
      if (Order(list_[i], list_[i - 1]) == 0) Delete(i);
    }
  }

  // Entries appended in descending order become ascending: reverse once and mark sorted.
  void MakeSorted() {
    if (sorted_) return;
    for (int i = 0, j = Count() - 1; i < j; ++i, --j) list_.Exchange(i, j);
    sorted_ = true;
    if (!keys_current_) RemakeSortKeys();
    SyncLastKeys();
  }
  void SetSorted(bool flag) {
    sorted_ = flag;
    if (flag && !keys_current_) {
      RemakeSortKeys();
      SyncLastKeys();
    }
  }

  // A file written under another collation (or damaged) may hold its keys out of order, and a
  // binary search would then miss keys and let duplicates in. One pass checks the order; when it
  // is wrong the entries are sorted, equal keys keeping their order, none dropped. True when the
  // entries had to be sorted.
  bool EnsureOrder() {
    if (!keys_current_) RemakeSortKeys();
    const int n = Count();
    bool ordered = true;
    const Entry* previous = nullptr;
    list_.ForEach([&](const Entry& e) {
      if (previous && ordered && Order(*previous, e) > 0) ordered = false;
      previous = &e;
    });
    if (ordered) return false;
    std::vector<Entry> all;
    all.reserve(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) all.push_back(std::move(list_[j]));
    std::stable_sort(all.begin(), all.end(),
                     [this](const Entry& a, const Entry& b) { return Order(a, b) < 0; });
    for (int j = 0; j < n; ++j) list_[j] = std::move(all[static_cast<size_t>(j)]);
    SyncLastKeys();
    return true;
  }

 protected:
  // Keys ordered by their bytes instead of the collation (two different keys never compare
  // equal).
  void SetRawOrder(bool flag) {
    raw_order_ = flag;
    RemakeSortKeys();
    SyncLastKeys();
  }

 private:
  // A key to look for, with its head.
  struct Probe {
    Head head;
    std::string_view key;
  };
  // A page's last key, for the search over pages.
  struct Last {
    Head head;
    std::string key;
  };
  Last LastOf(const Entry& e) const { return Last{e.head, e.key}; }

  Head HeadOf(std::string_view key) const {
    unsigned char bytes[16] = {};
    if (raw_order_) {
      std::copy_n(key.data(), std::min(key.size(), sizeof bytes), bytes);
    } else {
      qdb::MakeSortKeyHead(key, case_sensitive_, bytes, sizeof bytes);
    }
    Head h;
    for (int i = 0; i < 8; ++i) h.hi = (h.hi << 8) | bytes[i];
    for (int i = 8; i < 16; ++i) h.lo = (h.lo << 8) | bytes[i];
    return h;
  }
  // The list's order of two keys given with their heads: the heads (a zero byte of padding
  // sorts no later than a byte of the key, so differing heads order as the whole sort keys),
  // then on a tie the comparison itself.
  template <class A, class B>
  int Order(const A& a, const B& b) const {
    if (a.head.hi != b.head.hi) return a.head.hi < b.head.hi ? -1 : 1;
    if (a.head.lo != b.head.lo) return a.head.lo < b.head.lo ? -1 : 1;
    return Compare(a.key, b.key);
  }
  // Every entry's head anew: after the comparison changed, or for entries appended unsorted.
  void RemakeSortKeys() {
    list_.ForEach([this](Entry& e) { e.head = HeadOf(e.key); });
    keys_current_ = true;
  }

  // First the page (the first whose last key is not below the key), then within that page.
  bool FindOrder(const Probe& probe, int* pos) const {
    size_t lo = 0, hi = list_.PageCount();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      const bool below =
          lasts_valid_ ? Order(lasts_[mid], probe) < 0 : Order(list_.PageBack(mid), probe) < 0;
      if (below) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo == list_.PageCount()) {
      *pos = Count();
      return false;
    }
    const size_t size = list_.PageSize(lo);
    const size_t a = list_.PageLowerBound(lo, [&](const Entry& e) { return Order(e, probe) < 0; });
    *pos = list_.PageStart(lo) + static_cast<int>(a);
    return a < size && Order(list_.PageEntry(lo, a), probe) == 0;
  }

  // Copies all the pages' last keys again: after pages were joined or removed, and after changes
  // that reorder entries. Without the memory the search reads the pages' ends instead.
  void SyncLastKeys() noexcept {
    lasts_valid_ = false;
    try {
      lasts_.clear();
      lasts_.reserve(list_.PageCount());
      for (size_t p = 0; p < list_.PageCount(); ++p) lasts_.push_back(LastOf(list_.PageBack(p)));
      lasts_valid_ = true;
    } catch (const std::bad_alloc&) {
      lasts_.clear();
    }
  }

  // Entries in slotted pages (TQDBList): a search reads one page's keys; an insert moves 2-byte
  // slot numbers.
  TQDBList<Entry> list_;
  // The pages' last keys with their heads, copied into one array kept in step with every change:
  // the search over pages then reads one short contiguous array (a few cache lines, mostly cached)
  // instead of three scattered loads per probe. A split inserts one key; only joins and removals of
  // pages (rare) and reorderings copy them all again.
  std::vector<Last> lasts_;
  bool lasts_valid_ = true;
  // Every entry's head is made for the present comparison (false after unsorted appends).
  bool keys_current_ = true;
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
  // Every entry goes (the entries are values: nothing else to free).
  void EmptyAndClear() { Clear(); }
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
