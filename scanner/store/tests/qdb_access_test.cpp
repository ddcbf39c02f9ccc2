// Store access: navigation, filter, lookup, changes, admin items, cache, progress and events.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "store/qdb.h"
#include "store/qdb_author.h"
#include "test_util.h"

namespace {

class QDBAccessTest : public qdbtest::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    db_.SetFileName(Path("a.qdb"));
  }
  // Each value is its key with "v:" before it, so a body read back tells which item it came from.
  // The keys go in as listed; sorting them is left to the store.
  void Fill(std::initializer_list<const char*> keys) {
    for (const char* k : keys) db_.AddItem(std::string("v:") + k, k);
  }
  std::string Item() {
    std::string s;
    db_.GetItem(s);
    return s;
  }
  TQDB db_;
};

}  // namespace

TEST_F(QDBAccessTest, NavigationInKeyOrder) {
  Fill({"delta", "alpha", "charlie", "bravo"});
  db_.First();
  EXPECT_EQ(db_.CurrentKey(), "alpha");
  EXPECT_TRUE(db_.Bof());
  std::string seen;
  // Eof() is already true on the last item, not one step past it, so the key is taken before the
  // test. With !Eof() as the loop condition "delta" would be missed.
  for (db_.First();; db_.Next()) {
    seen += db_.CurrentKey().substr(0, 1);
    if (db_.Eof()) break;
  }
  EXPECT_EQ(seen, "abcd");
  db_.Next();  // on the last item
  EXPECT_TRUE(db_.Eof());
  EXPECT_EQ(db_.CurrentKey(), "delta");
  db_.First();
  db_.Prior();
  EXPECT_TRUE(db_.Bof());
  EXPECT_EQ(db_.ItemIndex(), 0);
  db_.Last();
  EXPECT_EQ(Item(), "v:delta");
  EXPECT_EQ(db_.KeyAt(1), "bravo");
  // Four items have the indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_THROW(db_.MoveTo(4), EQDBOutOfBounds);
  EXPECT_THROW(db_.KeyAt(-1), EQDBOutOfBounds);
}

TEST_F(QDBAccessTest, EmptyStoreAndClosedStore) {
  try {
    db_.First();
    FAIL();
  } catch (const EQDBNoData& e) {
    EXPECT_EQ(std::string(e.what()), "File " + Path("a.qdb") + " is empty");
  }
  int warned = 0;
  // With a handler set, the same condition calls it instead of throwing. Next() and KeyAt(0) on
  // the empty store count once each, and KeyAt still has to return something: an empty key.
  db_.WarnNoData = [&](TQDB&) { ++warned; };
  db_.Next();
  EXPECT_EQ(db_.KeyAt(0), "");
  EXPECT_EQ(warned, 2);
  TQDB closed;
  std::string s;
  try {
    closed.GetItem(s);
    FAIL();
  } catch (const EQDBNoFile& e) {
    EXPECT_STREQ(e.what(), "Illegal operation - no file assigned");
  }
  EXPECT_THROW(closed.AddItem("x", "k"), EQDBNoFile);
}

TEST_F(QDBAccessTest, FindKeyIgnoresCaseUnlessTheStoreIsCaseSensitive) {
  Fill({"ABC", "other"});
  int navigated = 0, found = 0;
  db_.OnNavigate = [&](TQDB&) { ++navigated; };
  db_.OnFound = [&](TQDB&) { ++found; };
  EXPECT_TRUE(db_.FindKey("abc"));
  EXPECT_EQ(db_.CurrentKey(), "ABC");
  EXPECT_EQ(navigated, 1);
  EXPECT_EQ(found, 1);
  // Moving off "ABC" first lets the failed search show two things: a mere prefix does not match,
  // and a miss leaves the position where it was.
  db_.Last();
  EXPECT_FALSE(db_.FindKey("ab"));
  EXPECT_EQ(db_.CurrentKey(), "other");
  EXPECT_THROW(db_.AddItem("x", "abc"), EQDBIndexError);

  // The flag is a single byte of value 1. The store is then saved and opened through a second
  // object, where "abc" no longer finds "ABC" and can be added as a third item, though the same
  // key was refused as a duplicate above.
  TQDBAuthor::PutAdminItem(db_, "QDBCaseSensitive", std::string(1, '\1'));
  db_.SetFileName("");
  TQDB cs;
  cs.SetFileName(Path("a.qdb"));
  EXPECT_TRUE(cs.AdminFlag("QDBCaseSensitive"));
  EXPECT_FALSE(cs.FindKey("abc"));
  cs.AddItem("lower", "abc");
  EXPECT_EQ(cs.ItemCount(), 3);
  EXPECT_TRUE(cs.FindKey("abc"));
  std::string s;
  cs.GetItem(s);
  EXPECT_EQ(s, "lower");
}

TEST_F(QDBAccessTest, FilterWithSimpleAndGrepPatterns) {
  Fill({"apple", "banana", "cherry", "grape", "pineapple"});
  db_.SetFilter("<apple");
  db_.First();
  EXPECT_EQ(db_.CurrentKey(), "apple");
  db_.Next();
  EXPECT_EQ(db_.CurrentKey(), "pineapple");
  // There is no match after "pineapple": the position stays on it and Eof() becomes true.
  db_.Next();
  EXPECT_TRUE(db_.Eof());
  EXPECT_EQ(db_.CurrentKey(), "pineapple");
  db_.Last();
  db_.Prior();
  EXPECT_EQ(db_.CurrentKey(), "apple");
  db_.SetUseGrepMatch(true);
  db_.SetFilter("^[bc]");
  db_.Last();
  EXPECT_EQ(db_.CurrentKey(), "cherry");
  db_.SetFilter("zzz");
  // The store has items but none passes the filter, so the error is EQDBOutOfBounds and not the
  // EQDBNoData of an empty store.
  EXPECT_THROW(db_.First(), EQDBOutOfBounds);
  bool warned = false;
  db_.WarnOutOfBounds = [&](TQDB&) { warned = true; };
  db_.First();
  EXPECT_TRUE(warned);
}

TEST_F(QDBAccessTest, AggressiveUpdateWorksOutBofAndEof) {
  // In key order these are a1, a2, b1, b2. The last match, a2, is therefore not the last item, and
  // Eof() can be true there only if the store has looked ahead through the filter.
  Fill({"a1", "b1", "a2", "b2"});
  db_.SetFilter("a");
  db_.SetAggressiveUpdate(true);
  db_.First();
  EXPECT_TRUE(db_.Bof());
  EXPECT_FALSE(db_.Eof());
  db_.Next();
  EXPECT_EQ(db_.CurrentKey(), "a2");
  EXPECT_TRUE(db_.Eof());  // no matching key after it
}

TEST_F(QDBAccessTest, DeleteMovesToThePreviousItem) {
  Fill({"a", "b", "c"});
  db_.MoveTo(2);
  db_.Delete();
  EXPECT_EQ(db_.CurrentKey(), "b");
  // Deleting the first item leaves no previous one to move to. The index stays 0, which now
  // belongs to "b": GetItem reads that item, while CurrentKey() is empty.
  db_.First();
  db_.Delete();
  EXPECT_EQ(db_.ItemIndex(), 0);
  EXPECT_EQ(db_.CurrentKey(), "");
  EXPECT_EQ(Item(), "v:b");
  EXPECT_EQ(db_.ItemCount(), 1);
  EXPECT_TRUE(db_.Modified());
}

TEST_F(QDBAccessTest, ChangeItemKeepsPositionOnlyWhenItFits) {
  Fill({"a", "b"});
  db_.FindKey("a");
  db_.ChangeItem("short");
  db_.SetFileName("");
  // Finds the key with its terminator, searching from the index mark on so that bytes in the data
  // section cannot match, and reads the little-endian position behind it. The low two bytes are
  // enough for a file this small.
  auto position_of = [&](const std::string& file, const std::string& key) {
    size_t at = file.find(key + std::string(1, '\0'), file.find("QIX"));
    const unsigned char* p =
        reinterpret_cast<const unsigned char*>(file.data() + at + key.size() + 1);
    return static_cast<int>(p[0] | p[1] << 8);
  };
  std::string f = qdbtest::ReadFile(Path("a.qdb"));
  EXPECT_EQ(position_of(f, "a"), 6);  // "short" is longer than "v:a": moved to the end
  db_.SetFileName(Path("a.qdb"));
  db_.FindKey("b");
  // "v:a" took bytes 0 to 2 and "v:b" bytes 3 to 5, so "short" went to 6. "B" needs one byte of
  // the three at 3 and is written in place. Saving does not close the gap at 0, or both positions
  // would have shifted.
  db_.ChangeItem("B");
  db_.SetFileName("");
  f = qdbtest::ReadFile(Path("a.qdb"));
  EXPECT_EQ(position_of(f, "b"), 3);
  EXPECT_EQ(position_of(f, "a"), 6);
  db_.SetFileName(Path("a.qdb"));
  db_.FindKey("a");
  EXPECT_EQ(Item(), "short");
  db_.FindKey("b");
  EXPECT_EQ(Item(), "B");
}

TEST_F(QDBAccessTest, AdminItems) {
  TQDBAuthor::PutAdminItem(db_, "QF.02", "\x06.name");
  // The length 14 keeps the NUL and "junk" in the stored item. AdminString stops at the NUL, so
  // only the nine bytes before it come back.
  TQDBAuthor::PutAdminItem(db_, "QF.01", std::string("\x01.version\0junk", 14));
  TQDBAuthor::PutAdminItem(db_, "Other", "");
  EXPECT_EQ(db_.ItemCount(), 0);
  std::vector<std::string> keys;
  EXPECT_EQ(db_.AdminKeys(keys, "QF."), 2);
  EXPECT_EQ(keys, (std::vector<std::string>{"QF.01", "QF.02"}));
  EXPECT_EQ(db_.AdminString("QF.01"), "\x01.version");
  EXPECT_EQ(db_.AdminString("other"), "");
  // A successful lookup also selects the admin item: AdminItemSize and ReadAdminItem take no key
  // and work on the one found here.
  EXPECT_TRUE(db_.AdminKeyExists("qf.02"));
  EXPECT_EQ(db_.AdminItemSize(), 6);
  std::string raw;
  db_.ReadAdminItem(raw);
  EXPECT_EQ(raw, "\x06.name");
  EXPECT_FALSE(db_.AdminFlag("QF.02"));
  try {
    db_.AdminString("missing");
    FAIL();
  } catch (const EQDBBadKey& e) {
    EXPECT_STREQ(e.what(), "The key 'missing' does not exist");
  }
}

TEST_F(QDBAccessTest, CacheHitsAndLimits) {
  db_.AddItem(std::string(100, 'x'), "small");
  db_.AddItem(std::string(70000, 'y'), "large");
  db_.SetFileName("");
  db_.SetFileName(Path("a.qdb"));
  db_.SetCacheFrequency(0);
  std::string s;
  db_.FindKey("small");
  db_.GetItem(s);
  db_.GetItem(s);
  EXPECT_EQ(db_.Cache().Hits(), 1);
  // Two reads of "small", a miss and then a hit, make 50 percent.
  EXPECT_EQ(db_.CacheFrequency(), 50);
  db_.FindKey("large");  // not below CacheSize 65536: never cached
  db_.GetItem(s);
  db_.GetItem(s);
  EXPECT_EQ(s.size(), 70000u);
  EXPECT_EQ(db_.Cache().Hits(), 1);
  // The argument is not kept as the frequency: setting it starts the count again, so 0 is read
  // back and not 77.
  db_.SetCacheFrequency(77);
  EXPECT_EQ(db_.CacheFrequency(), 0);
  // The 100 bytes of "small" no longer fit under the new limit, so the entry is dropped at once.
  db_.SetCacheSize(10);
  EXPECT_EQ(db_.Cache().Count(), 0);
}

TEST_F(QDBAccessTest, ProgressWhileLoadingAndClosing) {
  for (int i = 0; i < 25; ++i) db_.AddItem("", "k" + std::to_string(100 + i));
  db_.SetFileName("");
  std::vector<std::pair<int, TProgressOrigin>> seen;
  db_.ProgressUpdate = [&](TQDB&, TPercentage p, TProgressOrigin k) { seen.push_back({p, k}); };
  db_.SetFileName(Path("a.qdb"));
  // 25 entries: step 3, entries 3, 6, ..., 24, then 0 at the end.
  std::vector<int> loading;
  for (auto& s : seen) {
    EXPECT_EQ(s.second, TProgressOrigin::poLoading);
    loading.push_back(s.first);
  }
  // The values go up by ten per step and are not the true share: entry 3 of 25 gives 10, not 12,
  // and entry 24 gives 80, not 96.
  EXPECT_EQ(loading, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 0}));
  seen.clear();
  db_.SetFileName("");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().first, 0);
  EXPECT_EQ(seen.back(), std::make_pair(0, TProgressOrigin::poClosing));
}

TEST_F(QDBAccessTest, EventsOfChanges) {
  std::string order;
  db_.OnAdded = [&](TQDB&) { order += "A"; };
  db_.OnNavigate = [&](TQDB&) { order += "N"; };
  db_.OnChanged = [&](TQDB&) { order += "C"; };
  db_.OnDeleted = [&](TQDB&) { order += "D"; };
  db_.AddItem("1", "k");
  db_.ChangeItem("2");
  db_.Delete();
  // AddItem moves to the new item, hence the N, and so ChangeItem and Delete need no FindKey.
  // Delete changes the position too but raises no OnNavigate.
  EXPECT_EQ(order, "ANCD");
  int assigned = 0;
  TQDB other;
  other.OnFileAssigned = [&](TQDB&) { ++assigned; };
  other.SetFileName(Path("b.qdb"));
  other.SetFileName(Path("b.qdb"));  // the same name: nothing happens
  EXPECT_EQ(assigned, 1);
}

// Random adds, changes, deletes and reads against a plain map, with and without compression
// and cache, then again after a saving close.
TEST_F(QDBAccessTest, RandomOperationsMatchAMap) {
  std::mt19937 rng(17);
  std::map<std::string, std::string> ref;  // keys are lower-case: the store ignores case
  db_.SetCacheSize(0);
  auto value = [&] {
    std::string v(rng() % 3000, '\0');
    // The index runs over nine characters, the embedded NUL included, so bodies must be handled by
    // length. The small alphabet also gives the compressor repeats to find.
    for (char& c : v) c = static_cast<char>("abcab\0xyz"[rng() % 9]);
    return v;
  };
  for (int step = 0; step < 3000; ++step) {
    // Switching at every step mixes compressed and plain items in one store, so each must be read
    // back by its own flag and not by the current setting.
    db_.SetCompression(rng() % 2 == 0);
    if (step == 1500) db_.SetCacheSize(20000);
    std::string key = "k" + std::to_string(rng() % 300);
    int op = static_cast<int>(rng() % 4);
    bool exists = ref.count(key) > 0;
    if (op == 0 && !exists) {
      std::string v = value();
      db_.AddItem(v, key);
      ref[key] = v;
    } else if (op == 1 && exists) {
      ASSERT_TRUE(db_.FindKey(key));
      std::string v = value();
      db_.ChangeItem(v);
      ref[key] = v;
    } else if (op == 2 && exists) {
      ASSERT_TRUE(db_.FindKey(key));
      db_.Delete();
      ref.erase(key);
    } else {
      ASSERT_EQ(db_.FindKey(key), exists) << key;
      if (exists) {
        ASSERT_EQ(Item(), ref[key]) << "step " << step;
      }
    }
  }
  db_.SetFileName("");
  db_.SetFileName(Path("a.qdb"));
  ASSERT_EQ(db_.ItemCount(), static_cast<int>(ref.size()));
  int i = 0;
  // The map runs in ascending key order, so the item at index i must be its i-th key; this checks
  // the order after loading as well as the contents.
  for (const auto& kv : ref) {
    db_.MoveTo(i++);
    ASSERT_EQ(db_.CurrentKey(), kv.first);
    ASSERT_EQ(Item(), kv.second);
  }
}
