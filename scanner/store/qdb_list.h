// Key lists of the store.
//
//   TQDBList<T>        growable array kept as a B+tree counted by entries: leaves of at most
//                      kPageSize entries in list order under inner nodes that hold, per child,
//                      its number of entries (and, for a keyed list, the head of its last key).
//                      Entry i, insert and delete cost O(log n); a full node splits in two, and
//                      a node left less than half full joins or evens out with a neighbour, so
//                      no step costs in proportion to the number of pages. It reports the
//                      capacity 4^k of the store's lists (k = 1..13).
//   TQDBStringList<T>  (key, object) pairs over a keyed TQDBList; sorted (unique keys, binary
//                      search) or not, in the system's collation order, case-sensitive or not.
//                      Every entry has the first 16 bytes of its key's sort key (its head), kept
//                      beside the others of its leaf; heads decide a comparison unless they tie,
//                      then the collation compares the keys. A search goes down the tree by the
//                      heads of the children's last keys, then within one leaf's heads.
//   TIndexList         keys with their TIndex entries (position, length and flags of a body).
//   TCacheList         recently read item bodies by key (raw bytes), with the cache's statistics.
// Container errors raise EQDBListError.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/qdb_errors.h"
#include "store/qdb_sortkey.h"

namespace qdb {
// The first bytes of a key's sort key (in raw order: of the key), as two big-endian numbers
// padded with zero bytes. Two different heads order as the whole sort keys (a zero byte of
// padding sorts no later than a byte of the key); equal heads leave the keys to be compared.
struct KeyHead {
  uint64_t hi = 0, lo = 0;
};
inline bool operator<(const KeyHead& a, const KeyHead& b) {
  return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}
inline bool operator==(const KeyHead& a, const KeyHead& b) { return a.hi == b.hi && a.lo == b.lo; }
}  // namespace qdb

// kKeyed: every entry carries a qdb::KeyHead, and the list can be searched by heads
// (LowerBound). Without it the list holds only the entries.
template <class T, bool kKeyed = false>
class TQDBList {
 public:
  using Head = qdb::KeyHead;
  static constexpr int kMaxExponent = 13;
  static constexpr int64_t kMaxCapacityRequest = 268402689;
  // Entries per leaf. A search fetches a leaf's heads (16 bytes each, 2 KB) at once and an
  // insert moves the heads after its place; larger leaves mean fewer inner nodes (one per ~20
  // leaves, small enough to stay cached) and fewer allocations. 64 and 128 were measured: 128
  // took less time per add in a list of 10^6.
  static constexpr size_t kPageSize = 128;
  // Children per inner node.
  static constexpr int kFanout = 32;

  TQDBList() = default;
  TQDBList(const TQDBList&) = delete;
  TQDBList& operator=(const TQDBList&) = delete;
  TQDBList(TQDBList&& other) noexcept { Swap(other); }
  TQDBList& operator=(TQDBList&& other) noexcept {
    if (this != &other) {
      Clear();
      Swap(other);
    }
    return *this;
  }
  ~TQDBList() { Free(root_, height_); }

  int Count() const { return count_; }
  // The capacity the list reports: 4^k, the smallest above the count (k = 1..13). Storage grows
  // leaf by leaf whatever this says.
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
    Leaf* leaf = Reach(&i);
    return leaf->At(i);
  }
  const T& operator[](int i) const { return const_cast<TQDBList&>(*this)[i]; }
  // The head entry i carries (keyed lists).
  const Head& HeadAt(int i) const {
    static_assert(kKeyed, "a list without heads");
    Check(i);
    const Leaf* leaf = Reach(&i);
    return leaf->head[static_cast<size_t>(i)];
  }

  // Inserting into a full leaf splits it (and a full parent, up to the root). All memory is
  // taken first: a failure leaves the list as it was.
  void Insert(int i, T value, const Head& head = Head()) {
    if (i < 0 || i > count_) throw EQDBListError(qdb::kMsgOutOfBounds);
    if (count_ == Capacity()) SetCapacity(int64_t{count_} + 1);
    if (!root_) {
      try {
        Leaf* leaf = new Leaf();
        root_ = first_ = last_ = leaf;
        leaves_ = 1;
        height_ = 0;
      } catch (const std::bad_alloc&) {
        throw EQDBListError(qdb::kMsgNoMemory);
      }
    }
    Path path;
    int o = i;
    Leaf* leaf = Descend(&o, &path);
    InsertAt(i, i == count_, leaf, o, path, std::move(value), head);
  }
  // Inserts where a search by heads ended (at.pos), without searching again.
  struct Found;
  void Insert(const Found& at, T value, const Head& head) {
    if (!at.leaf) {
      Insert(at.pos, std::move(value), head);
      return;
    }
    if (count_ == Capacity()) SetCapacity(int64_t{count_} + 1);
    InsertAt(at.pos, at.pos == count_, at.leaf, at.offset, at.path, std::move(value), head);
  }

  void Append(T value, const Head& head = Head()) { Insert(count_, std::move(value), head); }

 private:
  struct Leaf;
  struct Inner;
  // 4^13 entries in nodes at least half full (but for one per level on the right edge) take 7
  // levels at most.
  static constexpr int kMaxHeight = 12;
  struct Step {
    Inner* node;
    int index;
  };
  struct Path {
    Step at[kMaxHeight];
  };
  // Entry `o` of `leaf`, reached through `path`, goes in as entry `pos`; at_end: after every
  // entry.
  void InsertAt(int pos, bool at_end, Leaf* leaf, int o, const Path& path, T&& value,
                const Head& head) {
    finger_ = nullptr;
    std::unique_ptr<Leaf> new_leaf;
    std::unique_ptr<Inner> new_inner[kMaxHeight + 1];  // per level; [height_] for a new root
    if (leaf->n == static_cast<int>(kPageSize)) {
      try {
        new_leaf.reset(new Leaf());
        int d = height_ - 1;
        for (; d >= 0 && path.at[d].node->n == kFanout; --d) new_inner[d].reset(new Inner());
        if (d < 0) new_inner[height_].reset(new Inner());
      } catch (const std::bad_alloc&) {
        throw EQDBListError(qdb::kMsgNoMemory);
      }
    }
    ++count_;
    // Nothing below fails.
    Node* child = leaf;
    Node* sibling = nullptr;
    bool last_changed;
    if (!new_leaf) {
      LeafInsert(leaf, o, std::move(value), head);
      last_changed = o == leaf->n - 1;
      finger_ = leaf;  // the entry is read next, as a rule
      finger_start_ = pos - o;
    } else {
      Leaf* right = new_leaf.release();
      const int cut = at_end ? static_cast<int>(kPageSize) : static_cast<int>(kPageSize) / 2;
      LeafShiftRight(leaf, right, leaf->n - cut);
      if (o <= cut && leaf->n < static_cast<int>(kPageSize)) {
        LeafInsert(leaf, o, std::move(value), head);
      } else {
        LeafInsert(right, o - cut, std::move(value), head);
      }
      right->prev = leaf;
      right->next = leaf->next;
      (leaf->next ? leaf->next->prev : last_) = right;
      leaf->next = right;
      ++leaves_;
      sibling = right;
      last_changed = true;
    }
    for (int d = height_ - 1; d >= 0; --d) {
      Inner* p = path.at[d].node;
      const int j = path.at[d].index;
      if (!sibling) {
        ++p->count[j];
        if (last_changed) {
          SetLast(p, j, child);
          last_changed = j == p->n - 1;
        }
        child = p;
        continue;
      }
      p->count[j] = Total(child);
      SetLast(p, j, child);
      Inner* p2 = nullptr;
      int cut = p->n;
      if (p->n == kFanout) {
        p2 = new_inner[d].release();
        // At the end the new node takes the last child with it: no inner node below the root
        // has fewer than two children, so that an emptied leaf always has a neighbour.
        cut = at_end ? kFanout - 1 : kFanout / 2;
        InnerShiftRight(p, p2, p->n - cut);
      }
      if (j + 1 <= cut && p->n < kFanout) {
        InnerInsert(p, j + 1, sibling);
      } else {
        InnerInsert(p2, j + 1 - cut, sibling);
      }
      child = p;
      sibling = p2;
      last_changed = true;
    }
    if (sibling) {
      Inner* root = new_inner[height_].release();
      root->n = 0;
      InnerInsert(root, 0, child);
      InnerInsert(root, 1, sibling);
      root_ = root;
      ++height_;
    }
  }

 public:
  void Delete(int i) {
    Check(i);
    finger_ = nullptr;
    Path path;
    int o = i;
    Leaf* leaf = Descend(&o, &path);
    bool last_changed = o == leaf->n - 1;
    LeafErase(leaf, o);
    --count_;
    if (count_ == 0) {
      FreeAll();  // the reported capacity stays
      return;
    }
    last_changed = last_changed && leaf->n > 0;
    Node* child = leaf;
    for (int d = height_ - 1; d >= 0; --d) {
      Inner* p = path.at[d].node;
      const int j = path.at[d].index;
      --p->count[j];
      if (last_changed) {
        SetLast(p, j, child);
        last_changed = j == p->n - 1;
      }
      child = p;
    }
    // A node left less than half full joins a neighbour, or takes entries from it; its parent
    // may then be short of children in turn.
    Node* node = leaf;
    for (int d = height_ - 1; d >= 0; --d) {
      const int minimum = node->leaf ? static_cast<int>(kPageSize) / 2 : kFanout / 2;
      if (node->n >= minimum) break;
      Inner* p = path.at[d].node;
      const int j = path.at[d].index;
      if (p->n >= 2) Rebalance(p, j + 1 < p->n ? j : j - 1);
      node = p;
    }
    while (height_ > 0 && root_->n == 1) {
      Inner* old = static_cast<Inner*>(root_);
      root_ = old->child[0];
      delete old;
      --height_;
    }
  }

  // Leaves in list order: their number, and (walking to it) the size and first position of
  // leaf p. For checks.
  size_t PageCount() const { return leaves_; }
  size_t PageSize(size_t p) const { return static_cast<size_t>(LeafAt(p)->n); }
  int PageStart(size_t p) const {
    int start = 0;
    for (const Leaf* l = first_; p > 0; l = l->next, --p) start += l->n;
    return start;
  }

  // Calls f(entry) for every entry from the first to the last (no search).
  template <class F>
  void ForEach(F f) const {
    for (const Leaf* l = first_; l; l = l->next) {
      for (int o = 0; o < l->n; ++o) f(l->At(o));
    }
  }
  // Calls f(entry, head) for every entry from the first to the last (keyed lists).
  template <class F>
  void ForEachWithHead(F f) const {
    static_assert(kKeyed, "a list without heads");
    for (const Leaf* l = first_; l; l = l->next) {
      for (int o = 0; o < l->n; ++o) f(l->At(o), l->head[static_cast<size_t>(o)]);
    }
  }
  // Calls f(entry) for every entry from the last to the first.
  template <class F>
  void ForEachFromLast(F f) const {
    for (const Leaf* l = last_; l; l = l->prev) {
      for (int o = l->n; o-- > 0;) f(l->At(o));
    }
  }
  // Calls f(entry, head) for every entry from the first to the last, either of which f may
  // change; the heads must keep the entries' order (keyed lists).
  template <class F>
  void RewriteAll(F f) {
    static_assert(kKeyed, "a list without heads");
    for (Leaf* l = first_; l; l = l->next) {
      for (int o = 0; o < l->n; ++o) f(l->At(o), l->head[static_cast<size_t>(o)]);
    }
    RemakeLasts(root_, height_);
  }
  // Entries (with their heads) in the opposite order.
  void Reverse() {
    if (!root_) return;
    Leaf* a = first_;
    Leaf* b = last_;
    int x = 0, y = b->n - 1;
    for (int k = count_ / 2; k > 0; --k) {
      using std::swap;
      swap(a->At(x), b->At(y));
      if constexpr (kKeyed) swap(a->head[static_cast<size_t>(x)], b->head[static_cast<size_t>(y)]);
      if (++x == a->n) {
        a = a->next;
        x = 0;
      }
      if (--y < 0) {
        b = b->prev;
        y = b ? b->n - 1 : 0;
      }
    }
    RemakeLasts(root_, height_);
  }

  // Where a search by heads ends: the entry's position, and the entry with its head (null past
  // the last entry). The pointers stay valid until the list changes.
  struct Found {
    int pos = 0;
    const T* entry = nullptr;
    const Head* head = nullptr;
    // Where to insert: the leaf (null past the last entry or in an empty list), the offset in
    // it and the way down (steps written only as far as the tree is high).
    Leaf* leaf = nullptr;
    int offset = 0;
    Path path;
  };
  // The first entry not below the probe, in a list ordered by (head, then below): an entry is
  // below when its head is smaller than `probe`, or the heads are equal and below(entry) says
  // so (keyed lists).
  template <class Below>
  Found LowerBound(const Head& probe, Below below) const {
    static_assert(kKeyed, "a list without heads");
    Found found;
    if (!root_) return found;
    const Node* node = root_;
    int pos = 0;
    for (int d = 0; d < height_; ++d) {
      const Inner* p = static_cast<const Inner*>(node);
      Prefetch(p->last.data(), static_cast<size_t>(p->n) * sizeof(Head));
      Prefetch(p->count, static_cast<size_t>(p->n) * sizeof(int));
      Prefetch(p->child, static_cast<size_t>(p->n) * sizeof(Node*));
      int j = FirstNotBelow(p->last.data(), p->n, probe, [&](int c) {
        return below(LastEntry(p->child[c], height_ - d - 1));
      });
      if (j == p->n) {
        if (d == 0) {
          found.pos = count_;
          return found;
        }
        j = p->n - 1;  // the heads above said otherwise: the end of this child then
      }
      for (int c = 0; c < j; ++c) pos += p->count[c];
      found.path.at[d] = Step{const_cast<Inner*>(p), j};
      node = p->child[j];
    }
    Leaf* l = static_cast<Leaf*>(const_cast<Node*>(node));
    Prefetch(l->head.data(), static_cast<size_t>(l->n) * sizeof(Head));
    // The slot an insert would fill next.
    if (l->n < static_cast<int>(kPageSize)) Prefetch(&l->slot[l->order[l->n]], sizeof(T));
    const int o = FirstNotBelow(l->head.data(), l->n, probe,
                                [&](int c) { return below(l->At(c)); });
    found.pos = pos + o;
    found.leaf = l;
    found.offset = o;
    if (o < l->n) {
      found.entry = &l->At(o);
      found.head = &l->head[static_cast<size_t>(o)];
    } else if (l->next) {
      found.entry = &l->next->At(0);
      found.head = &l->next->head[0];
    }
    return found;
  }

  void Clear() {
    FreeAll();
    k_ = 1;
  }

 private:
  static_assert(kPageSize <= 256, "slot numbers are one byte");
  static_assert(std::is_nothrow_move_assignable<T>::value, "entries move without failing");

  // A node's arrays. Values that need no constructor or destructor are left unwritten until
  // used, so that a new node costs its allocation and not a pass over its bytes; anything else
  // is an ordinary array.
  template <class E, size_t N, bool kPlain = std::is_trivially_copyable<E>::value &&
                                             std::is_trivially_destructible<E>::value>
  struct Cells {
    E cell[N];
    E& operator[](size_t i) { return cell[i]; }
    const E& operator[](size_t i) const { return cell[i]; }
    E* data() { return cell; }
    const E* data() const { return cell; }
  };
  template <class E, size_t N>
  struct Cells<E, N, true> {
    Cells() {}
    union {
      E cell[N];
    };
    E& operator[](size_t i) { return cell[i]; }
    const E& operator[](size_t i) const { return cell[i]; }
    E* data() { return cell; }
    const E* data() const { return cell; }
  };
  struct NoHeads {};
  template <size_t N>
  using Heads = std::conditional_t<kKeyed, Cells<Head, N>, NoHeads>;

  struct Node {
    explicit Node(bool is_leaf) : leaf(is_leaf) {}
    bool leaf;
    int n = 0;  // entries of a leaf, children of an inner node
  };
  // Entries stay in the slot they were stored in; `order` lists the slots in list order, so an
  // insert or delete moves one-byte slot numbers and the heads, not the entries. The slots not
  // in use follow the used ones in `order`.
  struct Leaf : Node {
    Leaf() : Node(true) {
      for (size_t s = 0; s < kPageSize; ++s) order[s] = static_cast<uint8_t>(s);
    }
    T& At(int o) { return slot[order[o]]; }
    const T& At(int o) const { return slot[order[o]]; }
    Leaf* prev = nullptr;
    Leaf* next = nullptr;
    uint8_t order[kPageSize];
    Heads<kPageSize> head;  // in list order
    Cells<T, kPageSize> slot;
  };
  struct Inner : Node {
    Inner() : Node(false) {}
    int count[kFanout];       // entries under each child
    Heads<kFanout> last;      // the head of each child's last entry
    Node* child[kFanout];
  };
  void Check(int i) const {
    if (i < 0 || i >= count_) throw EQDBListError(qdb::kMsgOutOfBounds);
  }
  void Swap(TQDBList& o) noexcept {
    std::swap(root_, o.root_);
    std::swap(first_, o.first_);
    std::swap(last_, o.last_);
    std::swap(height_, o.height_);
    std::swap(leaves_, o.leaves_);
    std::swap(count_, o.count_);
    std::swap(k_, o.k_);
    finger_ = o.finger_ = nullptr;
  }
  void FreeAll() noexcept {
    finger_ = nullptr;
    Free(root_, height_);
    root_ = nullptr;
    first_ = last_ = nullptr;
    height_ = 0;
    leaves_ = 0;
    count_ = 0;
  }
  static void Free(Node* node, int height) noexcept {
    if (!node) return;
    if (height == 0) {
      delete static_cast<Leaf*>(node);
      return;
    }
    Inner* p = static_cast<Inner*>(node);
    for (int c = 0; c < p->n; ++c) Free(p->child[c], height - 1);
    delete p;
  }

  // The leaf holding entry *offset (or the place to insert it), and *offset within that leaf;
  // with the inner nodes passed and the child taken in each.
  Leaf* Descend(int* offset, Path* path) const {
    Node* node = root_;
    int rest = *offset;
    if (rest == count_) {  // past the last entry (appending): down the right edge
      for (int d = 0; d < height_; ++d) {
        Inner* p = static_cast<Inner*>(node);
        const int j = p->n - 1;
        if (path) path->at[d] = Step{p, j};
        rest = p->count[j];
        node = p->child[j];
      }
      *offset = rest;
      return static_cast<Leaf*>(node);
    }
    for (int d = 0; d < height_; ++d) {
      Inner* p = static_cast<Inner*>(node);
      const int last = p->n - 1;
      int j = 0;
      while (j < last && rest >= p->count[j]) rest -= p->count[j++];
      if (path) path->at[d] = Step{p, j};
      node = p->child[j];
    }
    *offset = rest;
    return static_cast<Leaf*>(node);
  }
  // The leaf holding entry *offset, and *offset within it: the leaf of the last access or one
  // beside it without a search, so that reading the entries in turn costs O(1) each.
  Leaf* Reach(int* offset) const {
    const int i = *offset;
    if (finger_) {
      Leaf* l = finger_;
      int start = finger_start_;
      if (i >= start + l->n && l->next && i < start + l->n + l->next->n) {
        start += l->n;
        l = l->next;
      } else if (i < start && l->prev && i >= start - l->prev->n) {
        l = l->prev;
        start -= l->n;
      }
      if (i >= start && i < start + l->n) {
        finger_ = l;
        finger_start_ = start;
        *offset = i - start;
        return l;
      }
    }
    Leaf* l = Descend(offset, nullptr);
    finger_ = l;
    finger_start_ = i - *offset;
    return l;
  }
  const Leaf* LeafAt(size_t p) const {
    const Leaf* l = first_;
    for (; p > 0; --p) l = l->next;
    return l;
  }
  static int Total(const Node* node) {
    if (node->leaf) return node->n;
    const Inner* p = static_cast<const Inner*>(node);
    int sum = 0;
    for (int c = 0; c < p->n; ++c) sum += p->count[c];
    return sum;
  }
  static const T& LastEntry(const Node* node, int height) {
    for (; height > 0; --height) {
      const Inner* p = static_cast<const Inner*>(node);
      node = p->child[p->n - 1];
    }
    const Leaf* l = static_cast<const Leaf*>(node);
    return l->At(l->n - 1);
  }
  // The first of n ordered heads not below the probe: by the heads, then among equal heads by
  // tie_below(index).
  template <class TieBelow>
  static int FirstNotBelow(const Head* heads, int n, const Head& probe, TieBelow tie_below) {
    int a = 0, b = n;
    while (a < b) {
      const int mid = (a + b) / 2;
      if (heads[mid] < probe) {
        a = mid + 1;
      } else {
        b = mid;
      }
    }
    int end = a;
    while (end < n && heads[end] == probe) ++end;
    while (a < end) {
      const int mid = (a + end) / 2;
      if (tie_below(mid)) {
        a = mid + 1;
      } else {
        end = mid;
      }
    }
    return a;
  }
  // A node's arrays are fetched all at once when a search reaches it: each step of a binary
  // search over them would otherwise wait for memory in turn in a list too big for the
  // processor's caches.
  static void Prefetch(const void* at, size_t bytes) {
#if defined(__GNUC__) || defined(__clang__)
    const char* p = static_cast<const char*>(at);
    for (size_t byte = 0; byte < bytes; byte += 64) __builtin_prefetch(p + byte);
    if (bytes > 0) __builtin_prefetch(p + bytes - 1);
#else
    (void)at;
    (void)bytes;
#endif
  }
  static void SetLast(Inner* p, int j, const Node* child) {
    if constexpr (kKeyed) p->last[static_cast<size_t>(j)] = LastHead(child);
  }
  static Head LastHead(const Node* node) {
    if constexpr (kKeyed) {
      const size_t n = static_cast<size_t>(node->n - 1);
      return node->leaf ? static_cast<const Leaf*>(node)->head[n]
                        : static_cast<const Inner*>(node)->last[n];
    } else {
      return Head();
    }
  }
  // Every inner node's heads again, after entries changed places or heads.
  static void RemakeLasts(Node* node, int height) {
    if constexpr (kKeyed) {
      if (!node || height == 0) return;
      Inner* p = static_cast<Inner*>(node);
      for (int c = 0; c < p->n; ++c) {
        RemakeLasts(p->child[c], height - 1);
        SetLast(p, c, p->child[c]);
      }
    }
  }

  // Leaf changes; the caller sees to the room.
  static void LeafInsert(Leaf* l, int o, T&& value, const Head& head) {
    const size_t n = static_cast<size_t>(l->n), at = static_cast<size_t>(o);
    const uint8_t s = l->order[n];
    std::memmove(l->order + at + 1, l->order + at, n - at);
    l->order[at] = s;
    l->slot[s] = std::move(value);
    if constexpr (kKeyed) {
      std::memmove(&l->head[at + 1], &l->head[at], (n - at) * sizeof(Head));
      l->head[at] = head;
    }
    ++l->n;
  }
  static void LeafErase(Leaf* l, int o) {
    const size_t n = static_cast<size_t>(l->n), at = static_cast<size_t>(o);
    const uint8_t s = l->order[at];
    std::memmove(l->order + at, l->order + at + 1, n - at - 1);
    l->order[n - 1] = s;
    l->slot[s] = T();  // gives back what the entry holds (a key's text)
    if constexpr (kKeyed) std::memmove(&l->head[at], &l->head[at + 1], (n - at - 1) * sizeof(Head));
    --l->n;
  }
  // Moves the first k entries of r to the end of l.
  static void LeafShiftLeft(Leaf* l, Leaf* r, int k) {
    const size_t ln = static_cast<size_t>(l->n), rn = static_cast<size_t>(r->n);
    const size_t kk = static_cast<size_t>(k);
    for (size_t x = 0; x < kk; ++x) l->slot[l->order[ln + x]] = std::move(r->slot[r->order[x]]);
    std::rotate(r->order, r->order + kk, r->order + rn);
    if constexpr (kKeyed) {
      std::memcpy(&l->head[ln], &r->head[0], kk * sizeof(Head));
      std::memmove(&r->head[0], &r->head[kk], (rn - kk) * sizeof(Head));
    }
    l->n += k;
    r->n -= k;
  }
  // Moves the last k entries of l to the front of r.
  static void LeafShiftRight(Leaf* l, Leaf* r, int k) {
    const size_t ln = static_cast<size_t>(l->n), rn = static_cast<size_t>(r->n);
    const size_t kk = static_cast<size_t>(k);
    std::rotate(r->order, r->order + rn, r->order + rn + kk);  // k free slots first
    for (size_t x = 0; x < kk; ++x) r->slot[r->order[x]] = std::move(l->slot[l->order[ln - kk + x]]);
    if constexpr (kKeyed) {
      std::memmove(&r->head[kk], &r->head[0], rn * sizeof(Head));
      std::memcpy(&r->head[0], &l->head[ln - kk], kk * sizeof(Head));
    }
    l->n -= k;
    r->n += k;
  }
  // Inner node changes; the caller sees to the room.
  static void InnerInsert(Inner* p, int j, Node* child) {
    const size_t n = static_cast<size_t>(p->n), at = static_cast<size_t>(j);
    std::memmove(p->count + at + 1, p->count + at, (n - at) * sizeof(int));
    std::memmove(p->child + at + 1, p->child + at, (n - at) * sizeof(Node*));
    if constexpr (kKeyed) std::memmove(&p->last[at + 1], &p->last[at], (n - at) * sizeof(Head));
    ++p->n;
    p->count[at] = Total(child);
    p->child[at] = child;
    SetLast(p, j, child);
  }
  static void InnerErase(Inner* p, int j) {
    const size_t n = static_cast<size_t>(p->n), at = static_cast<size_t>(j);
    std::memmove(p->count + at, p->count + at + 1, (n - at - 1) * sizeof(int));
    std::memmove(p->child + at, p->child + at + 1, (n - at - 1) * sizeof(Node*));
    if constexpr (kKeyed) std::memmove(&p->last[at], &p->last[at + 1], (n - at - 1) * sizeof(Head));
    --p->n;
  }
  // Moves the first k children of r to the end of l, or the last k of l to the front of r.
  static void InnerShiftLeft(Inner* l, Inner* r, int k) {
    const size_t ln = static_cast<size_t>(l->n), rn = static_cast<size_t>(r->n);
    const size_t kk = static_cast<size_t>(k);
    std::memcpy(l->count + ln, r->count, kk * sizeof(int));
    std::memcpy(l->child + ln, r->child, kk * sizeof(Node*));
    std::memmove(r->count, r->count + kk, (rn - kk) * sizeof(int));
    std::memmove(r->child, r->child + kk, (rn - kk) * sizeof(Node*));
    if constexpr (kKeyed) {
      std::memcpy(&l->last[ln], &r->last[0], kk * sizeof(Head));
      std::memmove(&r->last[0], &r->last[kk], (rn - kk) * sizeof(Head));
    }
    l->n += k;
    r->n -= k;
  }
  static void InnerShiftRight(Inner* l, Inner* r, int k) {
    const size_t ln = static_cast<size_t>(l->n), rn = static_cast<size_t>(r->n);
    const size_t kk = static_cast<size_t>(k);
    std::memmove(r->count + kk, r->count, rn * sizeof(int));
    std::memmove(r->child + kk, r->child, rn * sizeof(Node*));
    std::memcpy(r->count, l->count + ln - kk, kk * sizeof(int));
    std::memcpy(r->child, l->child + ln - kk, kk * sizeof(Node*));
    if constexpr (kKeyed) {
      std::memmove(&r->last[kk], &r->last[0], rn * sizeof(Head));
      std::memcpy(&r->last[0], &l->last[ln - kk], kk * sizeof(Head));
    }
    l->n -= k;
    r->n += k;
  }

  // Children a and a + 1 of p: joined into one when they fit in one node, else evened out.
  void Rebalance(Inner* p, int a) {
    Node* left = p->child[a];
    Node* right = p->child[a + 1];
    const int total = left->n + right->n;
    if (left->leaf) {
      Leaf* l = static_cast<Leaf*>(left);
      Leaf* r = static_cast<Leaf*>(right);
      if (total <= static_cast<int>(kPageSize)) {
        LeafShiftLeft(l, r, r->n);
        l->next = r->next;
        (r->next ? r->next->prev : last_) = l;
        --leaves_;
        delete r;
        InnerErase(p, a + 1);
        p->count[a] = l->n;
        SetLast(p, a, l);
        return;
      }
      if (l->n < r->n) {
        LeafShiftLeft(l, r, (r->n - l->n) / 2);
      } else {
        LeafShiftRight(l, r, (l->n - r->n) / 2);
      }
    } else {
      Inner* l = static_cast<Inner*>(left);
      Inner* r = static_cast<Inner*>(right);
      if (total <= kFanout) {
        InnerShiftLeft(l, r, r->n);
        delete r;
        InnerErase(p, a + 1);
        p->count[a] = Total(l);
        SetLast(p, a, l);
        return;
      }
      if (l->n < r->n) {
        InnerShiftLeft(l, r, (r->n - l->n) / 2);
      } else {
        InnerShiftRight(l, r, (l->n - r->n) / 2);
      }
    }
    p->count[a] = Total(left);
    p->count[a + 1] = Total(right);
    SetLast(p, a, left);
  }

  Node* root_ = nullptr;
  Leaf* first_ = nullptr;
  Leaf* last_ = nullptr;
  int height_ = 0;  // inner levels above the leaves
  // The leaf of the last access by position and its first position (none after a change). It
  // changes on reads: a list is not read from two threads at once.
  mutable Leaf* finger_ = nullptr;
  mutable int finger_start_ = 0;
  size_t leaves_ = 0;
  int count_ = 0;
  int k_ = 1;
};

namespace qdb {
// The store's key comparison (the system's collation).
int CompareKeys(std::string_view a, std::string_view b, bool case_sensitive);
}  // namespace qdb

template <class T>
class TQDBStringList {
 public:
  using Head = qdb::KeyHead;
  // An entry's key is its bytes in keys_ (one buffer for the list's keys, not a string each).
  struct Entry {
    size_t at = 0;
    uint32_t size = 0;
    T object{};
  };

  // Where a key is (equal) or belongs in a sorted list whose heads are made: found once for a
  // lookup and an insert after it (see Locate).
  struct Place {
    Head head;
    typename TQDBList<Entry, true>::Found found;
    bool equal;
  };

  int Count() const { return list_.Count(); }
  bool Sorted() const { return sorted_; }
  bool CaseSensitive() const { return case_sensitive_; }
  // Valid until the list next changes.
  std::string_view Key(int i) const { return KeyOf(list_[i]); }
  T& Object(int i) { return list_[i].object; }
  const T& Object(int i) const { return list_[i].object; }
  void SetCapacity(int64_t n) { list_.SetCapacity(n); }
  int Capacity() const { return list_.Capacity(); }

  int Compare(std::string_view a, std::string_view b) const {
    if (raw_order_) return a.compare(b);
    return qdb::CompareKeys(a, b, case_sensitive_);
  }

  // Binary search: true when found; *pos is the first equal entry or the place the key belongs.
  // The key is turned into its head once; most steps then compare heads only.
  bool Find(std::string_view key, int* pos) const { return FindOrder(HeadOf(key), key, pos); }

  int Add(std::string_view key, T object) {
    Head head;
    int pos = Count();
    if (sorted_) {
      if (!keys_current_) RemakeSortKeys();
      const Place at = Locate(key);
      if (at.equal) throw EQDBListError(qdb::kMsgDuplicate);
      return AddAt(at, key, std::move(object));
    } else {
      keys_current_ = false;  // made when the list becomes sorted, all at once
    }
    InsertKey(key, std::move(object), [&](Entry&& e) { list_.Insert(pos, std::move(e), head); });
    return pos;
  }

  // Add for a sorted list, with false instead of an exception for a key already in it.
  bool AddNew(std::string_view key, T object) {
    if (!keys_current_) RemakeSortKeys();
    const Place at = Locate(key);
    if (at.equal) return false;
    AddAt(at, key, std::move(object));
    return true;
  }

  void Delete(int i) {
    dead_ += list_[i].size;
    list_.Delete(i);
    // The bytes of deleted keys are given back once they are most of the buffer.
    if (dead_ > kKeySlack && 2 * dead_ > keys_.size()) PackKeys();
  }
  void Clear() {
    list_.Clear();
    keys_.clear();
    dead_ = 0;
    if (keys_.capacity() > 65536) std::string().swap(keys_);
    keys_current_ = true;
  }
  // Calls f(key, object) for every entry from the last key to the first.
  template <class F>
  void ForEachFromLast(F f) const {
    list_.ForEachFromLast([this, &f](const Entry& e) { f(KeyOf(e), e.object); });
  }

  void SetCaseSensitive(bool flag) {
    if (flag == case_sensitive_) return;
    case_sensitive_ = flag;
    RemakeSortKeys();
    if (flag) return;
    for (int i = Count() - 1; i >= 1; --i) {
      if (Order(list_.HeadAt(i), Key(i), list_.HeadAt(i - 1), Key(i - 1)) == 0) Delete(i);
    }
  }

  // Entries appended in descending order become ascending: reverse once and mark sorted.
  void MakeSorted() {
    if (sorted_) return;
    list_.Reverse();
    sorted_ = true;
    if (!keys_current_) RemakeSortKeys();
  }
  void SetSorted(bool flag) {
    sorted_ = flag;
    if (flag && !keys_current_) RemakeSortKeys();
  }

  // A file written under another collation (or damaged) may hold its keys out of order, and a
  // binary search would then miss keys and let duplicates in. One pass checks the order; when it
  // is wrong the entries are sorted, equal keys keeping their order, none dropped. True when the
  // entries had to be sorted.
  bool EnsureOrder() {
    if (!keys_current_) RemakeSortKeys();
    bool ordered = true;
    const Entry* previous = nullptr;
    const Head* previous_head = nullptr;
    list_.ForEachWithHead([&](const Entry& e, const Head& h) {
      if (previous && ordered && Order(*previous_head, KeyOf(*previous), h, KeyOf(e)) > 0)
        ordered = false;
      previous = &e;
      previous_head = &h;
    });
    if (ordered) return false;
    std::vector<std::pair<Head, Entry>> all;
    all.reserve(static_cast<size_t>(Count()));
    list_.RewriteAll([&](Entry& e, Head& h) { all.emplace_back(h, std::move(e)); });
    std::stable_sort(all.begin(), all.end(), [this](const auto& a, const auto& b) {
      return Order(a.first, KeyOf(a.second), b.first, KeyOf(b.second)) < 0;
    });
    size_t k = 0;
    list_.RewriteAll([&](Entry& e, Head& h) {
      h = all[k].first;
      e = std::move(all[k].second);
      ++k;
    });
    return true;
  }

 protected:
  Place Locate(std::string_view key) const {
    Place at;
    at.head = HeadOf(key);
    at.found = Search(at.head, key);
    at.equal = Equal(at.found, at.head, key);
    return at;
  }
  // Adds a key that is not in the list where Locate placed it, the list unchanged since; returns
  // its position.
  int AddAt(const Place& at, std::string_view key, T object) {
    InsertKey(key, std::move(object),
              [&](Entry&& e) { list_.Insert(at.found, std::move(e), at.head); });
    return at.found.pos;
  }

  // Keys ordered by their bytes instead of the collation (two different keys never compare
  // equal).
  void SetRawOrder(bool flag) {
    raw_order_ = flag;
    RemakeSortKeys();
  }

 private:
  Head HeadOf(std::string_view key) const {
    unsigned char bytes[16] = {};
    if (raw_order_) {
      std::copy_n(key.data(), std::min(key.size(), sizeof bytes), bytes);
    } else {
      qdb::MakeSortKeyHead(key, case_sensitive_, bytes, sizeof bytes);
    }
    Head h;
    h.hi = BigEndian64(bytes);
    h.lo = BigEndian64(bytes + 8);
    return h;
  }
  static uint64_t BigEndian64(const unsigned char* p) {
    return uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 |
           uint64_t{p[3]} << 32 | uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 |
           uint64_t{p[6]} << 8 | uint64_t{p[7]};
  }
  // The list's order of two keys given with their heads: the heads, then on a tie the
  // comparison itself.
  int Order(const Head& ha, std::string_view a, const Head& hb, std::string_view b) const {
    if (!(ha == hb)) return ha < hb ? -1 : 1;
    return Compare(a, b);
  }
  // Every entry's head anew: after the comparison changed, or for entries appended unsorted.
  void RemakeSortKeys() {
    list_.RewriteAll([this](Entry& e, Head& h) { h = HeadOf(KeyOf(e)); });
    keys_current_ = true;
  }

  typename TQDBList<Entry, true>::Found Search(const Head& head, std::string_view key) const {
    return list_.LowerBound(head, [&](const Entry& e) { return Compare(KeyOf(e), key) < 0; });
  }
  // Only an entry with the same head can be equal; the entry itself is read only then.
  bool Equal(const typename TQDBList<Entry, true>::Found& found, const Head& head,
             std::string_view key) const {
    return found.head && *found.head == head && Compare(KeyOf(*found.entry), key) == 0;
  }
  bool FindOrder(const Head& head, std::string_view key, int* pos) const {
    const auto found = Search(head, key);
    *pos = found.pos;
    return Equal(found, head, key);
  }

  std::string_view KeyOf(const Entry& e) const {
    return std::string_view(keys_.data() + e.at, e.size);
  }
  // The key's bytes appended to keys_ (the key may lie in keys_ itself).
  Entry StoreKey(std::string_view key, T&& object) {
    Entry e;
    e.at = keys_.size();
    e.size = static_cast<uint32_t>(key.size());
    e.object = std::move(object);
    if (keys_.empty()) keys_.reserve(kFirstKeyRoom);
    const char* base = keys_.data();
    if (!key.empty() && key.data() >= base && key.data() < base + keys_.size()) {
      keys_.append(keys_, static_cast<size_t>(key.data() - base), key.size());
    } else {
      keys_.append(key.data(), key.size());
    }
    return e;
  }
  // The key stored and its entry given to insert(); if that fails, the key's bytes go again.
  template <class Insert>
  void InsertKey(std::string_view key, T&& object, Insert insert) {
    const size_t mark = keys_.size();
    Entry e = StoreKey(key, std::move(object));
    try {
      insert(std::move(e));
    } catch (...) {
      keys_.resize(mark);
      throw;
    }
  }
  // Every live key moved together, in list order, into a buffer of their own size.
  void PackKeys() {
    std::string packed;
    packed.reserve(keys_.size() - dead_);
    list_.RewriteAll([&](Entry& e, Head&) {
      const size_t at = packed.size();
      packed.append(keys_, e.at, e.size);
      e.at = at;
    });
    keys_.swap(packed);
    dead_ = 0;
  }

  static constexpr size_t kFirstKeyRoom = 512;
  static constexpr size_t kKeySlack = 4096;
  std::string keys_;
  size_t dead_ = 0;  // bytes of deleted keys still in keys_
  TQDBList<Entry, true> list_;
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

// A cached body: its place in the cache's store of bodies, and its age stamp.
struct TCache {
  size_t at = 0, size = 0;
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
    stamp_keys_.clear();
    first_stamp_ = 0;
    total_ = 0;
    bodies_.clear();
    dead_bodies_ = 0;
    // The room stays for the next bodies unless it is far above what the limit lets in.
    if (bodies_.capacity() > 2 * static_cast<size_t>(std::max(limit_, 0)) + kSlack)
      std::string().swap(bodies_);
  }
  void ResetStatistics() { hits_ = requests_ = evictions_ = 0; }

  // A copy of an item read or written, unless it is too big or already cached. `missed`: where
  // a Lookup of the key just missed it, the cache unchanged since (no search again).
  void Offer(std::string_view key, const std::string& data, const Place* missed = nullptr);
  // A hit copies the cached bytes to *data. A miss gives where the key belongs in *missed.
  bool Lookup(std::string_view key, std::string* data, Place* missed = nullptr);
  void Remove(std::string_view key);
  // Percentage of cached reads, rounded to nearest (halves to even); 0 without requests.
  int HitPercentage() const;

  int64_t Total() const { return total_; }
  int64_t Hits() const { return hits_; }
  int64_t Requests() const { return requests_; }
  int64_t Evictions() const { return evictions_; }

 private:
  // Bytes of removed bodies tolerated before the store of bodies is packed again.
  static constexpr size_t kSlack = 4096;
  int limit_ = 65536;
  int64_t total_ = 0;
  int64_t hits_ = 0, requests_ = 0, evictions_ = 0;
  uint64_t age_counter_ = 0;
  // Every cached body, one after another in one buffer (one allocation for many bodies); a
  // removed body's bytes stay as dead_bodies_ bytes until the buffer is packed.
  std::string bodies_;
  size_t dead_bodies_ = 0;
  // Age stamps in the order given, oldest first (from first_stamp_ on), with the key each was
  // given to (its bytes in stamp_keys_). An entry whose key has since been removed or stamped
  // again is stale and skipped, so that finding the oldest entry does not scan the whole cache.
  struct AgeStamp {
    uint64_t age;
    size_t at, size;
  };
  std::vector<AgeStamp> order_;
  std::string stamp_keys_;
  size_t first_stamp_ = 0;
  std::string_view StampKey(const AgeStamp& s) const {
    return std::string_view(stamp_keys_).substr(s.at, s.size);
  }
  // Keeps the stamps from first_stamp_ on (only the live ones: live_only), their keys packed.
  void TrimStamps(bool live_only);
  void Stamp(TCache& c, std::string_view key);
  void Drop(int pos);
  void Pack();
  // The entry last offered or found: an item read again at once is found without a search (its
  // key is compared there first).
  int last_ = -1;
};
