// Paged list and key lists.
#include "store/qdb_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

TEST(QDBListTest, MatchesAPlainVectorUnderRandomInsertsAndDeletes) {
  std::mt19937 rng(3);
  TQDBList<int> list;
  std::vector<int> ref;
  for (int step = 0; step < 20000; ++step) {
    bool insert = ref.empty() || rng() % 5 < 3;
    if (insert) {
      int at = static_cast<int>(rng() % (ref.size() + 1));
      list.Insert(at, step);
      ref.insert(ref.begin() + at, step);
    } else {
      int at = static_cast<int>(rng() % ref.size());
      list.Delete(at);
      ref.erase(ref.begin() + at);
    }
    ASSERT_EQ(list.Count(), static_cast<int>(ref.size()));
    if (step % 997 == 0 || ref.size() < 70) {
      for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(list[static_cast<int>(i)], ref[i]) << step;
    }
  }
  for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(list[static_cast<int>(i)], ref[i]);
}

// Pages split when full and join their neighbours when deletes leave them small; entries of
// deleted slots are reused. A list grown over many pages and shrunk again must keep every entry
// in place and must not keep a trail of nearly empty pages.
TEST(QDBListTest, GrowAndShrinkAcrossPageSplitsAndMerges) {
  using List = TQDBList<std::string>;
  std::mt19937 rng(11);
  List list;
  std::vector<std::string> ref;
  auto check_all = [&](const char* phase) {
    ASSERT_EQ(list.Count(), static_cast<int>(ref.size())) << phase;
    size_t total = 0;
    for (size_t p = 0; p < list.PageCount(); ++p) {
      ASSERT_GT(list.PageSize(p), 0u) << phase << " page " << p;
      ASSERT_LE(list.PageSize(p), List::kPageSize) << phase << " page " << p;
      ASSERT_EQ(list.PageStart(p), static_cast<int>(total)) << phase << " page " << p;
      total += list.PageSize(p);
    }
    ASSERT_EQ(total, ref.size()) << phase;
    for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(list[static_cast<int>(i)], ref[i]) << phase;
  };
  int next = 0;
  auto insert_random = [&] {
    const int at = static_cast<int>(rng() % (ref.size() + 1));
    const std::string v = "entry " + std::to_string(next++);
    list.Insert(at, v);
    ref.insert(ref.begin() + at, v);
  };
  auto delete_random = [&] {
    const int at = static_cast<int>(rng() % ref.size());
    list.Delete(at);
    ref.erase(ref.begin() + at);
  };
  const size_t big = 6 * List::kPageSize;
  while (ref.size() < big) insert_random();
  check_all("grown");
  EXPECT_GE(list.PageCount(), 6u);
  while (ref.size() > 100) delete_random();
  check_all("shrunk");
  // Of 100 entries at most one page can hold kMergeBelow or more; every smaller page had a
  // neighbour it could join.
  EXPECT_LE(list.PageCount(), 3u);
  // Insert and delete in turn: freed slots are filled again.
  for (int step = 0; step < 4000; ++step) (rng() % 2) ? insert_random() : delete_random();
  check_all("mixed");
  while (!ref.empty()) delete_random();
  check_all("emptied");
  EXPECT_EQ(list.PageCount(), 0u);
  // Appends (as a file's index loads) fill whole pages before the next one starts.
  for (size_t i = 0; i < 2 * List::kPageSize + 1; ++i) {
    list.Append(std::to_string(i));
    ref.push_back(std::to_string(i));
  }
  check_all("appended");
  EXPECT_EQ(list.PageCount(), 3u);
  EXPECT_EQ(list.PageSize(0), List::kPageSize);
}

// A list filled the way a file's index loads (appends: full leaves, a thin right edge), then
// changed anywhere until it is empty again, against a plain vector. Leaves never exceed their
// size and, but for the last, stay at least half full, whichever neighbours they joined or
// evened out with on the way; every entry keeps its place.
TEST(QDBListTest, AppendedThenEditedAnywhere) {
  using List = TQDBList<int>;
  std::mt19937 rng(23);
  List list;
  std::vector<int> ref;
  auto check = [&](const char* phase) {
    ASSERT_EQ(list.Count(), static_cast<int>(ref.size())) << phase;
    size_t total = 0;
    for (size_t p = 0; p < list.PageCount(); ++p) {
      const size_t size = list.PageSize(p);
      ASSERT_GT(size, 0u) << phase << " page " << p;
      ASSERT_LE(size, List::kPageSize) << phase << " page " << p;
      if (p + 1 < list.PageCount()) {
        ASSERT_GE(size, List::kPageSize / 2) << phase << " page " << p << " of " << list.PageCount();
      }
      total += size;
    }
    ASSERT_EQ(total, ref.size()) << phase;
    for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(list[static_cast<int>(i)], ref[i]) << phase << " " << i;
  };
  const int n = 40 * static_cast<int>(List::kPageSize) + 7;
  for (int i = 0; i < n; ++i) {
    list.Append(i);
    ref.push_back(i);
  }
  check("appended");
  EXPECT_EQ(list.PageCount(), 41u);
  int next = n;
  // Inserts and deletes at random places and at both ends.
  for (int step = 0; step < 30000; ++step) {
    const unsigned r = rng() % 10;
    int at;
    if (r < 5 || ref.empty()) {
      at = r == 0 ? 0 : r == 1 ? static_cast<int>(ref.size())
                                         : static_cast<int>(rng() % (ref.size() + 1));
      list.Insert(at, next);
      ref.insert(ref.begin() + at, next++);
    } else {
      at = r == 5 ? 0 : r == 6 ? static_cast<int>(ref.size()) - 1
                                         : static_cast<int>(rng() % ref.size());
      list.Delete(at);
      ref.erase(ref.begin() + at);
    }
    // Reads right after a change, around its place (across leaf ends too).
    for (int i = std::max(0, at - 2); i < std::min<int>(at + 2, static_cast<int>(ref.size())); ++i)
      ASSERT_EQ(list[i], ref[static_cast<size_t>(i)]) << step << " " << i;
    if (step % 5000 == 0) check("mixed");
  }
  check("mixed");
  while (ref.size() > 1000) {
    const int at = static_cast<int>(rng() % ref.size());
    list.Delete(at);
    ref.erase(ref.begin() + at);
  }
  check("shrunk");
  EXPECT_LE(list.PageCount(), 1000 / (List::kPageSize / 2) + 1);
  while (!ref.empty()) {
    list.Delete(static_cast<int>(ref.size()) - 1);
    ref.pop_back();
  }
  check("emptied");
  EXPECT_EQ(list.PageCount(), 0u);
  EXPECT_THROW(list[0], EQDBListError);
}

TEST(QDBListTest, CapacityGrowsByPowersOfFour) {
  TQDBList<int> list;
  EXPECT_EQ(list.Capacity(), 4);
  for (int i = 0; i < 4; ++i) list.Append(i);
  EXPECT_EQ(list.Capacity(), 4);
  list.Append(4);  // the 5th entry
  EXPECT_EQ(list.Capacity(), 16);
  for (int i = 5; i < 16; ++i) list.Append(i);
  EXPECT_EQ(list.Capacity(), 16);
  list.Append(16);  // the 17th
  EXPECT_EQ(list.Capacity(), 64);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(list[i], i);
}

TEST(QDBListTest, CapacityLimitsAndBounds) {
  TQDBList<int> list;
  list.Append(1);
  list.Append(2);
  EXPECT_THROW(list.SetCapacity(1), EQDBListError);
  EXPECT_THROW(list.SetCapacity(268402690), EQDBListError);
  EXPECT_THROW(list.SetCapacity(67108864), EQDBListError);  // would need 4^14
  list.SetCapacity(100);
  EXPECT_EQ(list.Capacity(), 256);
  EXPECT_EQ(list[1], 2);
  try {
    list[2];
    FAIL();
  } catch (const EQDBListError& e) {
    EXPECT_STREQ(e.what(), "The list index is out of bounds");
  }
  EXPECT_THROW(list.Delete(-1), EQDBListError);
  EXPECT_THROW(list.Insert(3, 0), EQDBListError);
}

TEST(QDBStringListTest, DuplicatesUnderTheListsComparison) {
  TQDBStringList<int> ci;
  ci.SetSorted(true);
  ci.Add("ABC", 1);
  try {
    ci.Add("abc", 2);
    FAIL();
  } catch (const EQDBListError& e) {
    EXPECT_STREQ(e.what(), "Duplicate keys are not allowed");
  }
  TQDBStringList<int> cs;
  cs.SetSorted(true);
  cs.SetCaseSensitive(true);
  cs.Add("ABC", 1);
  cs.Add("abc", 2);
  EXPECT_EQ(cs.Count(), 2);
  EXPECT_EQ(cs.Key(0), "abc");  // lower case sorts first
}

TEST(QDBStringListTest, FindGivesFirstEqualOrInsertionPlace) {
  TQDBStringList<int> l;
  l.SetSorted(true);
  for (const char* k : {"delta", "alpha", "charlie", "bravo"}) l.Add(k, 0);
  int pos = -1;
  EXPECT_TRUE(l.Find("CHARLIE", &pos));
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(l.Find("b", &pos));
  EXPECT_EQ(pos, 1);
  EXPECT_FALSE(l.Find("zulu", &pos));
  EXPECT_EQ(pos, 4);
}

// A sorted list over many pages: the search goes to a page by its last key, then within the
// page. Keys at the ends of pages are the ones a wrong page choice would miss. The short keys
// differ within the first bytes of their sort keys, which the entries hold; the long ones share
// more than those bytes, so that every comparison goes on to the collation.
TEST(QDBStringListTest, ManyPagesFindAddAndDelete) {
  const std::vector<std::pair<std::string, std::string>> families = {
      {"trojan", "Trojan"}, {"backdoor.win32.agent.generic", "Backdoor.Win32.Agent.Generic"}};
  for (const auto& family : families) {
    SCOPED_TRACE(family.first);
    std::mt19937 rng(17);
    std::vector<std::string> keys;
    for (int i = 0; i < 4000; ++i) {
      char b[64];
      std::snprintf(b, sizeof b, "%s-%05d", ((i % 3) ? family.first : family.second).c_str(),
                    2 * i);
      keys.push_back(b);
    }
    std::shuffle(keys.begin(), keys.end(), rng);
    TQDBStringList<int> l;
    l.SetSorted(true);
    for (size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(l.Key(l.Add(keys[i], static_cast<int>(i))), keys[i]);
    auto check = [&](const char* phase) {
      for (int i = 1; i < l.Count(); ++i)
        ASSERT_LT(l.Compare(l.Key(i - 1), l.Key(i)), 0) << phase << " at " << i << ": " << l.Key(i);
      for (int i = 0; i < l.Count(); ++i) {
        int pos = -1;
        ASSERT_TRUE(l.Find(l.Key(i), &pos)) << phase << " " << l.Key(i);
        ASSERT_EQ(pos, i) << phase;
        // An odd number sorts between its neighbours and is never found.
        std::string absent(l.Key(i));
        absent.back() = static_cast<char>(absent.back() + 1);
        pos = -1;
        ASSERT_FALSE(l.Find(absent, &pos)) << phase << " " << absent;
        ASSERT_EQ(pos, i + 1) << phase << " " << absent;
        ASSERT_THROW(l.Add(l.Key(i), -1), EQDBListError) << phase << " " << l.Key(i);
        std::string upper(l.Key(i));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_THROW(l.Add(upper, -1), EQDBListError) << phase << " " << upper;
      }
    };
    check("added");
    EXPECT_EQ(l.Count(), 4000);
    while (l.Count() > 50) l.Delete(static_cast<int>(rng() % static_cast<unsigned>(l.Count())));
    check("deleted");
    int pos = -1;
    EXPECT_FALSE(l.Find("TROJAN-99999", &pos));
    EXPECT_EQ(pos, l.Count());
    EXPECT_FALSE(l.Find("", &pos));
    EXPECT_EQ(pos, 0);
  }
}

// A key given as a view of the list's own keys is stored right even when the list's room for keys
// grows while it is copied.
TEST(QDBStringListTest, AddsAKeyTakenFromItself) {
  TQDBStringList<int> l;
  l.Add("first key, long enough to need room", 0);
  std::vector<std::string> expect = {"first key, long enough to need room"};
  for (int i = 1; i < 200; ++i) {
    l.Add(l.Key(i / 2), i);
    expect.push_back(expect[static_cast<size_t>(i / 2)]);
  }
  ASSERT_EQ(l.Count(), 200);
  for (int i = 0; i < l.Count(); ++i) ASSERT_EQ(l.Key(i), expect[static_cast<size_t>(i)]) << i;
}

// Lists of many leaves under two levels of inner nodes, built three ways: as a file loads
// (descending appends, then one reversal), as a damaged or foreign file loads (any order, put
// right by EnsureOrder), and by adding in random order. Half the keys share more than the heads
// hold, so that the search through the inner nodes must compare keys. All three must hold the
// keys in collation order, find every key at its place and no key that is absent, and keep
// doing so through deletes and adds anywhere.
TEST(QDBStringListTest, DeepListsBuiltEveryWay) {
  const int n = 12000;
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) {
    char b[64];
    std::snprintf(b, sizeof b, "%s-%06d", (i % 2) ? "trojan" : "Backdoor.Win32.Agent.Generic",
                  2 * i);
    keys.push_back(b);
  }
  TQDBStringList<int> loaded, repaired, added;
  std::vector<std::string> ref = keys;
  std::sort(ref.begin(), ref.end(), [&](const std::string& a, const std::string& b) {
    return added.Compare(a, b) < 0;
  });
  for (size_t i = ref.size(); i-- > 0;) loaded.Add(ref[i], 0);
  loaded.MakeSorted();
  std::mt19937 rng(29);
  std::shuffle(keys.begin(), keys.end(), rng);
  for (const std::string& k : keys) repaired.Add(k, 0);
  repaired.MakeSorted();
  EXPECT_TRUE(repaired.EnsureOrder());
  EXPECT_FALSE(loaded.EnsureOrder());
  added.SetSorted(true);
  for (const std::string& k : keys) added.Add(k, 0);

  std::vector<bool> gone(ref.size(), false);
  auto check = [&](TQDBStringList<int>& l, const char* how, const char* phase) {
    SCOPED_TRACE(std::string(how) + " " + phase);
    int i = 0;
    for (size_t r = 0; r < ref.size(); ++r) {
      if (gone[r]) continue;
      ASSERT_LT(i, l.Count());
      ASSERT_EQ(l.Key(i), ref[r]) << i;
      if (r % 7 == 0) {  // a sample: each search is a few hundred steps
        int pos = -1;
        ASSERT_TRUE(l.Find(ref[r], &pos)) << ref[r];
        ASSERT_EQ(pos, i);
        std::string absent = ref[r];
        absent.back() = static_cast<char>(absent.back() + 1);
        ASSERT_FALSE(l.Find(absent, &pos)) << absent;
        ASSERT_EQ(pos, i + 1) << absent;
        ASSERT_THROW(l.Add(ref[r], -1), EQDBListError) << ref[r];
      }
      ++i;
    }
    ASSERT_EQ(l.Count(), i);
  };
  struct Way {
    const char* how;
    TQDBStringList<int>* list;
  } ways[] = {{"loaded", &loaded}, {"repaired", &repaired}, {"added", &added}};
  for (const Way& w : ways) check(*w.list, w.how, "built");
  // Most keys go (the same ones from each list), then come back in another order.
  std::vector<size_t> doomed;
  for (size_t r = 0; r < ref.size(); ++r) {
    if (rng() % 8 != 0) doomed.push_back(r);
  }
  std::shuffle(doomed.begin(), doomed.end(), rng);
  for (size_t r : doomed) {
    for (const Way& w : ways) {
      int pos = -1;
      ASSERT_TRUE(w.list->Find(ref[r], &pos)) << w.how << " " << ref[r];
      w.list->Delete(pos);
    }
    gone[r] = true;
  }
  for (const Way& w : ways) check(*w.list, w.how, "deleted");
  std::shuffle(doomed.begin(), doomed.end(), rng);
  for (size_t r : doomed) {
    for (const Way& w : ways) w.list->Add(ref[r], 1);
    gone[r] = false;
  }
  for (const Way& w : ways) check(*w.list, w.how, "added again");
}

TEST(QDBStringListTest, SwitchingToIgnoreCaseDropsLaterEquals) {
  TQDBStringList<int> l;
  l.SetCaseSensitive(true);
  l.SetSorted(true);
  l.Add("a", 1);
  l.Add("A", 2);
  l.Add("b", 3);
  l.SetCaseSensitive(false);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Key(0), "a");
  EXPECT_EQ(l.Key(1), "b");
}

TEST(QDBStringListTest, MakeSortedReversesDescendingEntries) {
  TQDBStringList<int> l;
  for (const char* k : {"d", "c", "b", "a", "0"}) l.Add(k, 0);
  EXPECT_FALSE(l.Sorted());
  l.MakeSorted();
  EXPECT_TRUE(l.Sorted());
  std::string order;
  for (int i = 0; i < l.Count(); ++i) order += l.Key(i);
  EXPECT_EQ(order, "0abcd");
}

TEST(TCacheListTest, EvictsOldestAndCountsHits) {
  TCacheList c;
  c.SetSizeLimit(10);
  c.Offer("a", "1234");
  c.Offer("b", "1234");
  std::string out;
  EXPECT_TRUE(c.Lookup("a", &out));  // a is now newer than b
  EXPECT_EQ(out, "1234");
  c.Offer("c", "1234");  // 12 > 10: b goes
  EXPECT_FALSE(c.Lookup("b", &out));
  EXPECT_TRUE(c.Lookup("a", &out));
  EXPECT_EQ(c.Evictions(), 1);
  EXPECT_EQ(c.Total(), 8);
  c.Offer("big", std::string(10, 'x'));  // not below the limit: never cached
  EXPECT_FALSE(c.Lookup("big", &out));
  EXPECT_EQ(c.Hits(), 2);
  EXPECT_EQ(c.Requests(), 5);  // three offers stored, two hits
  EXPECT_EQ(c.HitPercentage(), 40);
  c.Remove("a");
  EXPECT_EQ(c.Total(), 4);
}

// Bodies and keys stay right through many evictions, hits and removals (the cache's buffers are
// packed again and again on the way), offered after a missed lookup or on their own: every lookup
// gives the body last offered under its key exactly when a plain model of the cache (least
// recently stamped entry out first) has it.
TEST(TCacheListTest, AgreesWithAModelThroughManyEvictions) {
  TCacheList cache;
  cache.SetSizeLimit(2000);
  std::map<std::string, std::string> model;
  std::list<std::string> age;  // least recent first
  int64_t total = 0, evictions = 0;
  std::mt19937 rng(5);
  std::string got;
  for (int step = 0; step < 20000; ++step) {
    const std::string key = "key-" + std::string(rng() % 30, 'k') + std::to_string(rng() % 40);
    const unsigned op = rng() % 10;
    SCOPED_TRACE(std::to_string(step) + " " + key);
    if (op < 5) {
      const std::string body(rng() % 300, static_cast<char>('a' + step % 26));
      if (op < 2) {
        // As a read does it: a lookup, and on a miss the body offered where the lookup left it.
        TCacheList::Place missed;
        const bool hit = cache.Lookup(key, &got, &missed);
        ASSERT_EQ(hit, model.count(key) == 1);
        if (hit) {
          ASSERT_EQ(got, model[key]);
          age.remove(key);
          age.push_back(key);
          continue;
        }
        cache.Offer(key, body, &missed);
      } else {
        cache.Offer(key, body);
      }
      if (body.size() >= 2000 || model.count(key)) continue;
      while (total + static_cast<int64_t>(body.size()) > 2000 && !age.empty()) {
        total -= static_cast<int64_t>(model[age.front()].size());
        model.erase(age.front());
        age.pop_front();
        ++evictions;
      }
      model[key] = body;
      age.push_back(key);
      total += static_cast<int64_t>(body.size());
    } else if (op < 9) {
      const bool hit = cache.Lookup(key, &got);
      ASSERT_EQ(hit, model.count(key) == 1);
      if (!hit) continue;
      ASSERT_EQ(got, model[key]);
      age.remove(key);
      age.push_back(key);
    } else {
      cache.Remove(key);
      if (!model.count(key)) continue;
      total -= static_cast<int64_t>(model[key].size());
      model.erase(key);
      age.remove(key);
    }
    ASSERT_EQ(cache.Total(), total);
    ASSERT_EQ(cache.Count(), static_cast<int>(model.size()));
  }
  EXPECT_EQ(cache.Evictions(), evictions);
  EXPECT_GT(evictions, 1000);
}

TEST(TCacheListTest, HitPercentageRoundsHalvesToEven) {
  struct {
    int hits, misses, percent;
  } cases[] = {{0, 0, 0}, {1, 7, 12}, {3, 5, 38}, {1, 199, 0}, {1, 39, 2}, {1, 2, 33}};
  // 1/8 = 12.5 -> 12, 3/8 = 37.5 -> 38, 1/200 = 0.5 -> 0, 1/40 = 2.5 -> 2
  for (const auto& c : cases) {
    TCacheList cache;
    cache.SetSizeLimit(1000);
    for (int i = 0; i < c.misses; ++i) cache.Offer("k" + std::to_string(i), "x");
    std::string out;
    for (int i = 0; i < c.hits; ++i) cache.Lookup("k0", &out);
    EXPECT_EQ(cache.HitPercentage(), c.percent) << c.hits << "/" << c.hits + c.misses;
  }
}

// The cache holds bodies by their keys' bytes: two keys the collation calls equal (Windows
// ignores some characters when it compares) are still two items.
TEST(TCacheListTest, KeysAreTheirBytesNotTheCollation) {
  std::vector<std::pair<std::string, std::string>> equal_pairs;
  for (int c = 1; c < 256; ++c) {
    const std::string a = "co" + std::string(1, static_cast<char>(c)) + "op", b = "coop";
    if (a != b && qdb::CompareKeys(a, b, false) == 0) equal_pairs.emplace_back(a, b);
  }
  if (equal_pairs.empty()) GTEST_SKIP() << "this collation tells every two keys apart";
  TCacheList cache;
  for (const auto& p : equal_pairs) {
    cache.Empty();
    cache.Offer(p.first, "first");
    std::string got = "<sentinel>";
    EXPECT_FALSE(cache.Lookup(p.second, &got)) << p.second;
    EXPECT_EQ(got, "<sentinel>");
    cache.Offer(p.second, "second");
    ASSERT_TRUE(cache.Lookup(p.first, &got));
    EXPECT_EQ(got, "first");
    ASSERT_TRUE(cache.Lookup(p.second, &got));
    EXPECT_EQ(got, "second");
  }
}
