// The store file: exact bytes, password protection, work files, saving close, damaged files.
#include <gtest/gtest.h>

#include <cstring>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include "platform/files.h"
#include "store/qdb.h"
#include "store/qdb_author.h"
#include "store/qdb_file.h"
#include "store/qdb_format.h"
#include "store/sha1.h"
#include "test_util.h"

using qdbtest::Bytes;
using qdbtest::ReadFile;
using qdbtest::WriteFile;

namespace {

const std::string kEmptyStore =
    Bytes({'Q', 'D', 'B', 0, 0, 0, 0, 0, 'Q', 'I', 'X', 0, 5, 0, 0, 0, 0, 0, 0, 0, 0});

uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// The keystream of the section cipher written out plainly: chunks of min(max(L,1024),524288).
std::string Decipher(std::string section, uint32_t seed) {
  size_t chunk = section.size() < 1024 ? 1024 : section.size() > 524288 ? 524288 : section.size();
  for (size_t start = 0; start < section.size(); start += chunk) {
    size_t len = std::min(chunk, section.size() - start);
    uint32_t x = seed;
    for (size_t i = 0; i < len; ++i) {
      bool word = i / 4 < len / 4;
      if (!word || i % 4 == 0) x = 1664525u * x + 1013904223u;
      section[start + i] ^= static_cast<char>(word ? x >> (8 * (i % 4)) : x);
    }
  }
  return section;
}

class QDBFileTest : public qdbtest::ScratchTest {
 protected:
  // Writes a store with the given items (plain) and admin items.
  void Make(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items,
            const std::string& password = "", bool compress = false) {
    TQDB db;
    db.SetFileName(path);
    db.SetCompression(compress);
    for (const auto& it : items) db.AddItem(it.second, it.first);
    db.SetPassword(password);
    db.SetFileName("");
  }
};

}  // namespace

TEST_F(QDBFileTest, OpeningAMissingFileCreatesTheEmptyStore) {
  for (bool read_only : {false, true}) {
    std::string path = Path(read_only ? "ro_new.qdb" : "new.qdb");
    TQDB db;
    db.SetReadOnly(read_only);
    db.SetFileName(path);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.ItemCount(), 0);
    EXPECT_EQ(ReadFile(path), kEmptyStore);
    EXPECT_EQ(WorkFileCount(), 2);  // data and index work files
    db.SetFileName("");
    EXPECT_EQ(WorkFileCount(), 0);
  }
}

// The folder for work files belongs to each store: two stores in one process keep theirs apart,
// and a folder that does not exist means the system's.
TEST_F(QDBFileTest, EachStoreHasItsOwnWorkFolder) {
  std::filesystem::create_directories(dir_ / "a");
  std::filesystem::create_directories(dir_ / "b");
  TQDB first, second, third;
  first.SetTempDirectory(Path("a"));
  second.SetTempDirectory(Path("b"));
  third.SetTempDirectory(Path("missing"));
  first.SetFileName(Path("1.qdb"));
  second.SetFileName(Path("2.qdb"));
  third.SetFileName(Path("3.qdb"));
  for (const auto& [db, folder] : {std::pair<TQDB*, std::string>{&first, Path("a")},
                                   {&second, Path("b")},
                                   {&third, Path("tmp")}}) {
    EXPECT_EQ(std::filesystem::path(db->DataWorkFile()).parent_path(), folder);
    EXPECT_EQ(std::filesystem::path(db->IndexWorkFile()).parent_path(), folder);
  }
}

TEST_F(QDBFileTest, NameWithoutExtensionGetsQdb) {
  TQDB db;
  db.SetFileName(Path("plain"));
  EXPECT_EQ(db.FileName(), Path("plain.QDB"));
  EXPECT_TRUE(platform::FileExists(Path("plain.QDB")));
}

TEST_F(QDBFileTest, SavedFileHasDescendingEntriesAfterAdminEntries) {
  std::string path = Path("s.qdb");
  {
    TQDB db;
    db.SetFileName(path);
    db.AddItem("2", "bravo");
    db.AddItem("1", "Alpha");
    db.AddItem("3", "charlie");
    TQDBAuthor::PutAdminItem(db, "QF.1", "x");
    db.SetFileName("");
  }
  // D = 4 ("2", "1", "3", "x" appended in that order)
  std::string expect = Bytes({'Q', 'D', 'B', 0, 4, 0, 0, 0}) + "213x" + Bytes({'Q', 'I', 'X', 0});
  std::string index = Bytes({4, 0, 0, 0});
  auto entry = [&](const std::string& key, int pos, int flags) {
    index += key + std::string(1, '\0');
    index += Bytes({pos, 0, 0, 0, 1, 0, 0, 0, flags, 0, 0, 0});
  };
  entry("QF.1", 3, 1);
  entry("charlie", 2, 0);
  entry("bravo", 0, 0);
  entry("Alpha", 1, 0);
  expect += Bytes({static_cast<int>(index.size()), 0, 0, 0}) + index;
  EXPECT_EQ(ReadFile(path), expect);
}

TEST_F(QDBFileTest, EmptyItemsReadBackEmpty) {
  for (bool compress : {false, true}) {
    std::string path = Path(compress ? "e1.qdb" : "e0.qdb");
    Make(path, {{"k", ""}}, "", compress);
    TQDB db;
    db.SetFileName(path);
    std::string out = "x";
    db.GetItem(out);
    EXPECT_EQ(out, "");
    db.SetSaveOnClose(false);
  }
}

TEST_F(QDBFileTest, CompressedBodyIsTheEncodersBlock) {
  std::string path = Path("c.qdb");
  std::string item;
  for (int i = 0; i < 7; ++i) item += "abc";
  Make(path, {{"k", item}}, "", true);
  std::string f = ReadFile(path);
  ASSERT_EQ(Le32(f, 4), 10u);
  EXPECT_EQ(f.substr(8, 10), Bytes({8, 0, 0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x3F}));
  // flags word of the only entry: compressed
  EXPECT_EQ(Le32(f, f.size() - 4), 2u);
  TQDB db;
  db.SetFileName(path);
  std::string out;
  db.GetItem(out);
  EXPECT_EQ(out, item);
}

TEST_F(QDBFileTest, PasswordFileHasCheckValueAndEncipheredSections) {
  std::string plain = Path("plain.qdb"), locked = Path("locked.qdb");
  std::vector<std::pair<std::string, std::string>> items;
  for (int i = 0; i < 200; ++i) items.push_back({"key" + std::to_string(i), std::string(i, 'v')});
  Make(plain, items);
  Make(locked, items, "morvitash");
  std::string p = ReadFile(plain), l = ReadFile(locked);
  ASSERT_EQ(l.size(), p.size() + 24);
  EXPECT_EQ(l.substr(0, 8), Bytes({'Q', 'D', 'B', 0, 'Q', 'P', 'W', 0}));
  qdb::Sha1Digest key = qdb::Sha1("morvitash");
  qdb::Sha1Digest check = qdb::Sha1(key.data(), key.size());
  EXPECT_EQ(l.substr(8, 20), std::string(reinterpret_cast<const char*>(check.data()), 20));
  uint32_t seed = 0;
  for (int i = 0; i < 20; ++i) seed ^= static_cast<uint32_t>(key[i]) << (8 * (i % 4));
  uint32_t d = Le32(p, 4);
  ASSERT_EQ(Le32(l, 28), d);
  EXPECT_GT(d, 1024u);  // more than one chunk... of its own length
  EXPECT_EQ(Decipher(l.substr(32, d), seed), p.substr(8, d));
  size_t pi = 8 + d, li = 32 + d;
  EXPECT_EQ(l.substr(li, 8), p.substr(pi, 8));  // "QIX", L plain
  EXPECT_EQ(Decipher(l.substr(li + 8), seed), p.substr(pi + 8));

  TQDB db;
  db.SetPassword("morvitash");
  db.SetFileName(locked);
  EXPECT_EQ(db.ItemCount(), 200);
  EXPECT_TRUE(db.FindKey("key150"));
  std::string out;
  db.GetItem(out);
  EXPECT_EQ(out, std::string(150, 'v'));
  EXPECT_EQ(db.Password(), "morvitash");
  db.SetFileName("");
  EXPECT_EQ(db.Password(), "");  // emptied by every close
}

TEST_F(QDBFileTest, WrongPasswordFailsBeforeAnyWorkFile) {
  std::string locked = Path("locked.qdb");
  Make(locked, {{"a", "1"}}, "right");
  TQDB db;
  db.SetPassword("wrong");
  try {
    db.SetFileName(locked);
    FAIL();
  } catch (const EQDBInvalidPW& e) {
    EXPECT_STREQ(e.what(), "The password you have provided is invalid");
  }
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(WorkFileCount(), 0);
  // The password can come from the event.
  db.SetPassword("");
  db.OnDemandPassword = [](TQDB&, TPassword& p) { p = "right"; };
  db.SetFileName(locked);
  EXPECT_EQ(db.ItemCount(), 1);
}

TEST_F(QDBFileTest, NoPasswordMarkMeansNoPasswordBlock) {
  std::string path = Path("q.qdb");
  WriteFile(path, kEmptyStore);
  TQDB db;
  db.SetFileName(path);  // bytes 4..7 are D = 0, not "QPW"
  EXPECT_EQ(db.ItemCount(), 0);
}

TEST_F(QDBFileTest, NonSavingClosesLeaveTheFileAsItWas) {
  std::string path = Path("n.qdb");
  Make(path, {{"a", "1"}, {"b", "2"}});
  const std::string before = ReadFile(path);
  {
    TQDB db;
    db.SetReadOnly(true);
    db.SetFileName(path);
    EXPECT_THROW(db.AddItem("x", "y"), EQDBReadOnly);
  }
  {
    TQDB db;
    db.SetSaveOnClose(false);
    db.SetFileName(path);
    db.AddItem("3", "c");
    EXPECT_EQ(db.ItemCount(), 3);
  }
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(QDBFileTest, ReadOnlyAttributeMakesTheStoreReadOnly) {
  std::string path = Path("ro.qdb");
  Make(path, {{"a", "1"}});
  ASSERT_TRUE(platform::SetReadOnly(path, true));
  TQDB db;
  db.SetFileName(path);
  EXPECT_TRUE(db.ReadOnly());
  try {
    db.AddItem("x", "b");
    FAIL();
  } catch (const EQDBReadOnly& e) {
    EXPECT_EQ(std::string(e.what()), path + " is marked as read-only");
  }
  bool warned = false;
  db.WarnReadOnly = [&](TQDB&) { warned = true; };
  db.AddItem("x", "b");
  EXPECT_TRUE(warned);
  EXPECT_EQ(db.ItemCount(), 1);
}

TEST_F(QDBFileTest, FileChangedOnDiskIsKeptUnlessConfirmed) {
  std::string path = Path("w.qdb");
  Make(path, {{"a", "1"}});
  for (bool confirm : {false, true}) {
    TQDB db;
    db.SetFileName(path);
    db.AddItem("2", confirm ? "c" : "b");
    const std::string theirs = ReadFile(path);
    ASSERT_TRUE(platform::SetLastWriteTime(path, platform::LastWriteTime(path) - 20000000000LL));
    int asked = 0;
    db.BeforeOverWrite = [&](TQDB&, bool& ok) {
      ++asked;
      ok = confirm;
    };
    db.SetFileName("");
    EXPECT_EQ(asked, 1);
    if (!confirm) {
      EXPECT_EQ(ReadFile(path), theirs);
      TQDB other;
      other.SetReadOnly(true);
      other.SetFileName(Path("1.w.qdb"));
      EXPECT_EQ(other.ItemCount(), 2);
    } else {
      TQDB again;
      again.SetReadOnly(true);
      again.SetFileName(path);
      EXPECT_TRUE(again.FindKey("c"));
    }
  }
}

TEST_F(QDBFileTest, MoveOverReplacesInOneStepAndLeavesNoTemporaries) {
  std::string path = Path("m.qdb");
  Make(path, {{"a", "1"}});
  Make(path, {{"b", "2"}});  // reopened, item added, saved over
  EXPECT_EQ(WorkFileCount(), 0);
  TQDB db;
  db.SetFileName(path);
  EXPECT_EQ(db.ItemCount(), 2);
}

// Every truncation and many corruptions of a valid file: "not a valid QDB file" or a readable
// store, never a crash, and never a work file left behind.
TEST_F(QDBFileTest, DamagedFilesAreReportedNotValid) {
  std::string good = Path("good.qdb"), bad = Path("bad.qdb");
  Make(good, {{"alpha", std::string(300, 'a') + "xyz"}, {"beta", "b"}, {"gamma", ""}}, "", true);
  const std::string bytes = ReadFile(good);
  auto try_open = [&](const std::string& content) -> std::string {
    WriteFile(bad, content);
    TQDB db;
    db.SetSaveOnClose(false);
    try {
      db.SetFileName(bad);
      std::string item;
      for (int i = 0; i < db.ItemCount(); ++i) {
        db.MoveTo(i);
        db.GetItem(item);
      }
    } catch (const EQDBError& e) {
      return e.what();
    }
    return "";
  };
  const std::string not_valid = "The file " + bad + " is not a valid QDB file";
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_EQ(try_open(bytes.substr(0, n)), not_valid) << "length " << n;
    EXPECT_EQ(WorkFileCount(), 0);
  }
  EXPECT_EQ(try_open(bytes + "trailing bytes are ignored"), "");
  // Section lengths and counts beyond what the file holds.
  std::string big_d = bytes;
  big_d[4] = '\x7f';
  EXPECT_EQ(try_open(big_d), not_valid);
  std::string big_n = bytes;
  size_t index_at = 8 + Le32(bytes, 4) + 8;
  big_n[index_at] = '\x40';
  EXPECT_EQ(try_open(big_n), not_valid);
  // A body position past the data section.
  std::string far_body = bytes;
  far_body[index_at + 4 + 6] = '\x7f';  // position of the first entry ("gamma\0")
  EXPECT_EQ(try_open(far_body), not_valid);
  // Every single byte flipped: no crash; errors are store errors.
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string c = bytes;
    c[i] = static_cast<char>(c[i] ^ 0x5A);
    try_open(c);
  }
  EXPECT_EQ(WorkFileCount(), 0);
}

TEST_F(QDBFileTest, KeyWithoutTerminatorIsNotValid) {
  std::string index = Bytes({1, 0, 0, 0}) + std::string(300, 'k');
  std::string f =
      Bytes({'Q', 'D', 'B', 0, 0, 0, 0, 0, 'Q', 'I', 'X', 0}) +
      Bytes({static_cast<int>(index.size() & 0xFF), static_cast<int>(index.size() >> 8), 0, 0}) +
      index;
  WriteFile(Path("k.qdb"), f);
  TQDB db;
  EXPECT_THROW(db.SetFileName(Path("k.qdb")), EQDBIndexError);
}

// When the temporary folder is on another file system the assembled file cannot be renamed
// over the store file; its contents are copied instead and the temporary file goes.
TEST_F(QDBFileTest, SavingAcrossFileSystemsFallsBackToCopying) {
  const std::filesystem::path shm = "/dev/shm";
  std::error_code ec;
  if (!std::filesystem::is_directory(shm, ec)) GTEST_SKIP() << "no second file system here";
  const std::filesystem::path tmp =
      shm / ("qdbtest_copy_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(tmp, ec);
  if (ec) GTEST_SKIP() << "cannot write to " << shm;
  std::string path = Path("x.qdb");
  {
    TQDB db;
    db.SetTempDirectory(tmp.string());
    db.SetFileName(path);
    db.AddItem("across", "k");
    db.SetFileName("");
  }
  const bool empty = std::filesystem::is_empty(tmp, ec);
  std::filesystem::remove_all(tmp, ec);
  EXPECT_TRUE(empty);
  TQDB db;
  db.SetFileName(path);
  ASSERT_TRUE(db.FindKey("k"));
  std::string out;
  db.GetItem(out);
  EXPECT_EQ(out, "across");
}

#if !defined(_WIN32)
// A copy across file systems that fails part-way (here at a file-size limit) must leave the old
// store as it was: the copy goes to a file of its own beside the target, never into the target.
TEST_F(QDBFileTest, FailedCopyAcrossFileSystemsKeepsTheOldStore) {
  const std::filesystem::path shm = "/dev/shm";
  std::error_code ec;
  if (!std::filesystem::is_directory(shm, ec)) GTEST_SKIP() << "no second file system here";
  const std::string source =
      (shm / ("qdbtest_big_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed())))
          .string();
  WriteFile(source, std::string(256 * 1024, 'n'));
  if (!platform::FileExists(source)) GTEST_SKIP() << "cannot write to " << shm;
  const std::string target = Path("old.qdb");
  Make(target, {{"kept", std::string(1000, 'k')}});
  const std::string before = ReadFile(target);

  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 64 * 1024;
  auto* old_handler = signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const platform::FileStatus moved = qdb::MoveFileOver(source, target);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(moved.ok());
  EXPECT_EQ(moved.kind, platform::kFailDiskFull) << moved.code;
  EXPECT_EQ(ReadFile(target), before);
  EXPECT_TRUE(platform::FileExists(source));
  std::filesystem::remove(source, ec);
  int others = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    if (e.is_regular_file() && e.path().filename() != "old.qdb") ++others;
  EXPECT_EQ(others, 0) << "a partial copy was left beside the store";
}

// A save that fails while writing reports that failure, not an older one of another call (here
// a file that could not be found), and leaves the store file as it was.
TEST_F(QDBFileTest, WriteFailureReportsItsOwnCause) {
  const std::string path = Path("full.qdb");
  Make(path, {{"small", "s"}});
  const std::string before = ReadFile(path);
  TQDB db;
  db.SetFileName(path);
  db.AddItem(std::string(256 * 1024, 'b'), "big");
  EXPECT_FALSE(platform::RemoveFile(Path("no such file")).ok());  // an unrelated failure first

  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 64 * 1024;
  auto* old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string message;
  try {
    db.SetFileName("");
  } catch (const EQDBFileError& e) {
    message = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(message, "The drive is full");
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(WorkFileCount(), 0);
}
#endif

// A plain store file assembled by hand: the bodies, then the index entries in the order given
// (a store writes them from the last key down).
std::string RawStore(const std::vector<std::pair<std::string, std::string>>& entries,
                     uint32_t flags = 0) {
  std::string data, index = Bytes({static_cast<int>(entries.size()), 0, 0, 0});
  auto le32 = [](uint32_t v) {
    return Bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
  };
  for (const auto& e : entries) {
    index += e.first + std::string(1, '\0') + le32(static_cast<uint32_t>(data.size())) +
             le32(static_cast<uint32_t>(e.second.size())) + le32(flags);
    data += e.second;
  }
  return std::string("QDB\0", 4) + le32(static_cast<uint32_t>(data.size())) + data +
         std::string("QIX\0", 4) + le32(static_cast<uint32_t>(index.size())) + index;
}

// An index out of key order (written under another collation, or damaged) is sorted when the
// store opens it: every item stays readable, lookups find each key and no duplicate gets in.
TEST_F(QDBFileTest, IndexOutOfOrderIsSortedOnOpen) {
  const std::vector<std::vector<std::pair<std::string, std::string>>> files = {
      {{"b", "B"}, {"c", "C"}, {"a", "A"}},
      {{"alpha", "1"}, {"zulu", "2"}, {"mike", "3"}, {"bravo", "4"}},
      // Bytes above 126 weigh differently under the two systems' collations.
      {{"\xE9t\xE9", "e"}, {"zz", "z"}, {"\xC0", "a"}, {"ab", "b"}},
  };
  for (const auto& entries : files) {
    const std::string path = Path("order.qdb");
    WriteFile(path, RawStore(entries));
    TQDB db;
    db.SetFileName(path);
    EXPECT_TRUE(db.OrderRepaired());
    ASSERT_EQ(db.ItemCount(), static_cast<int>(entries.size()));
    for (int i = 1; i < db.ItemCount(); ++i)
      EXPECT_LT(qdb::CompareKeys(db.KeyAt(i - 1), db.KeyAt(i), false), 0) << i;
    for (const auto& e : entries) {
      ASSERT_TRUE(db.FindKey(e.first)) << e.first;
      std::string body;
      db.GetItem(body);
      EXPECT_EQ(body, e.second) << e.first;
      EXPECT_THROW(db.AddItem("again", e.first), EQDBIndexError) << e.first;
    }
    db.AddItem("new", "n");
    db.SetFileName("");
    TQDB back;
    back.SetFileName(path);
    EXPECT_FALSE(back.OrderRepaired());
    EXPECT_EQ(back.ItemCount(), static_cast<int>(entries.size()) + 1);
    EXPECT_TRUE(back.FindKey("n"));
    back.SetFileName("");
  }
}

// Admin keys are unique: an index that holds one twice (as the collation compares them) is not a
// valid file, opened from the file or from its bytes alike; the store opens another after it.
TEST_F(QDBFileTest, AdminKeyTwiceIsNotValid) {
  const std::string path = Path("admin.qdb");
  const std::string not_valid = "EQDBIndexError: The file " + path + " is not a valid QDB file";
  struct {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string seen;
  } cases[] = {
      {{{"QF.2", "b"}, {"QF.1", "a"}}, "opened: 2 admin items"},
      {{{"QF.1", "b"}, {"QF.1", "a"}}, not_valid},
      {{{"qf.1", "b"}, {"QF.1", "a"}}, not_valid},
  };
  auto open = [&](auto how) -> std::string {
    TQDB db;
    db.SetSaveOnClose(false);
    try {
      how(db);
    } catch (const EQDBIndexError& e) {
      EXPECT_FALSE(db.IsOpen());
      db.OpenImage("other.qdb", RawStore({{"QF.1", "a"}}, qdb::kFlagAdmin));
      EXPECT_EQ(db.AdminCount(), 1);
      return std::string("EQDBIndexError: ") + e.what();
    }
    return "opened: " + std::to_string(db.AdminCount()) + " admin items";
  };
  for (const auto& c : cases) {
    const std::string bytes = RawStore(c.entries, qdb::kFlagAdmin);
    WriteFile(path, bytes);
    EXPECT_EQ(open([&](TQDB& db) { db.SetFileName(path); }), c.seen) << c.entries[0].first;
    EXPECT_EQ(open([&](TQDB& db) { db.OpenImage(path, bytes); }), c.seen) << c.entries[0].first;
  }
  EXPECT_EQ(WorkFileCount(), 0);
}
