// Stores opened from an image in memory: the same items and the same errors as the file of those
// bytes, no file or work file touched, and Image() giving back what a saving close writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/qdb.h"
#include "store/qdb_author.h"
#include "test_util.h"

using qdbtest::ReadFile;
using qdbtest::WriteFile;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

class QDBMemoryTest : public qdbtest::ScratchTest {
 protected:
  // A store file of the given items, with one admin item, as a saving close writes it.
  std::string Make(const std::string& name, const Items& items, const std::string& password,
                   bool compress) {
    const std::string path = Path(name);
    TQDB db;
    db.SetFileName(path);
    db.SetCompression(compress);
    for (const auto& it : items) db.AddItem(it.second, it.first);
    TQDBAuthor::PutAdminItem(db, "QF.1", TQDBAuthor::FieldDefinition(6, "name"));
    db.SetPassword(password);
    db.SetFileName("");
    return ReadFile(path);
  }

  // Everything a reader sees of a store, or the error class and message of the failure.
  static std::string Outcome(TQDB& db, const std::function<void()>& open) {
    std::string seen;
    try {
      open();
      seen = "items " + std::to_string(db.ItemCount()) + ";";
      std::string bytes;
      for (int i = 0; i < db.ItemCount(); ++i) {
        db.MoveTo(i);
        db.GetItem(bytes);
        seen += db.CurrentKey() + "=" + bytes + ";";
      }
      std::vector<std::string> admin;
      db.AdminKeys(admin, "");
      for (const std::string& key : admin) {
        db.AdminKeyExists(key);
        db.ReadAdminItem(bytes);
        seen += "admin " + key + "=" + bytes + ";";
      }
      db.SetFileName("");
    } catch (const EQDBInvalidPW& e) {
      seen = std::string("EQDBInvalidPW: ") + e.what();
    } catch (const EQDBIndexError& e) {
      seen = std::string("EQDBIndexError: ") + e.what();
    } catch (const EQDBFileError& e) {
      seen = std::string("EQDBFileError: ") + e.what();
    } catch (const EQDBError& e) {
      seen = std::string("EQDBError: ") + e.what();
    }
    return seen;
  }

  std::string FromFile(const std::string& path, const std::string& bytes,
                       const std::string& password) {
    WriteFile(path, bytes);
    TQDB db;
    db.SetSaveOnClose(false);
    db.SetPassword(password);
    return Outcome(db, [&] { db.SetFileName(path); });
  }

  std::string FromMemory(const std::string& path, const std::string& bytes,
                         const std::string& password) {
    TQDB db;
    db.SetPassword(password);
    return Outcome(db, [&] {
      db.OpenImage(path, bytes);
      EXPECT_EQ(WorkFileCount(), 0);
    });
  }
};

}  // namespace

TEST_F(QDBMemoryTest, ImageOpensAsItsFileDoes) {
  Items items;
  for (int i = 0; i < 40; ++i)
    items.push_back({"key" + std::to_string(i), std::string(i * 37, static_cast<char>('a' + i % 26))});
  struct Case {
    const char* name;
    std::string password, open_with;
    bool compress;
  } cases[] = {
      {"plain.qdb", "", "", false},
      {"packed.qdb", "", "", true},
      {"locked.qdb", "morvitash", "morvitash", true},
      {"wrongpw.qdb", "morvitash", "other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = Make(c.name, items, c.password, c.compress);
    const std::string path = Path(c.name);
    const std::string seen = FromFile(path, bytes, c.open_with);
    EXPECT_EQ(FromMemory(path, bytes, c.open_with), seen);
    if (c.password != c.open_with) {
      EXPECT_EQ(seen, "EQDBInvalidPW: The password you have provided is invalid");
      // A failed open leaves no part of the image behind; the store opens after it.
      TQDB db;
      db.OpenImage("first.qdb", Make("first.qdb", items, "", false));
      db.SetPassword(c.open_with);
      EXPECT_THROW(db.OpenImage("x.qdb", bytes), EQDBInvalidPW);
      EXPECT_FALSE(db.IsOpen());
      EXPECT_FALSE(db.InMemory());
      EXPECT_EQ(db.FileName(), "");
      db.SetPassword(c.password);
      db.OpenImage("x.qdb", bytes);
      EXPECT_EQ(db.ItemCount(), 40);
      continue;
    }
    EXPECT_NE(seen.find("key39=" + items[39].second + ";"), std::string::npos);
    // An unchanged store gives back its file's bytes, opened either way.
    TQDB file, memory;
    file.SetPassword(c.open_with);
    file.SetSaveOnClose(false);
    file.SetFileName(path);
    EXPECT_EQ(file.Image(), bytes);
    memory.SetPassword(c.open_with);
    memory.OpenImage("x.qdb", bytes);
    EXPECT_TRUE(memory.InMemory());
    EXPECT_EQ(memory.Image(), bytes);
  }
}

// A protected section longer than one cipher chunk (512 KB) is deciphered chunk by chunk in the
// image as in the file.
TEST_F(QDBMemoryTest, SectionsOfManyCipherChunksOpenAsFromTheFile) {
  std::string big(600000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 / 7);
  const std::string bytes = Make("big.qdb", {{"big", big}, {"small", "s"}}, "pw", false);
  const std::string seen = FromFile(Path("big.qdb"), bytes, "pw");
  ASSERT_NE(seen.find("big=" + big + ";small=s;"), std::string::npos);
  EXPECT_TRUE(FromMemory(Path("big.qdb"), bytes, "pw") == seen);
  TQDB memory;
  memory.SetPassword("pw");
  memory.OpenImage("x.qdb", bytes);
  EXPECT_TRUE(memory.Image() == bytes);
}

// Every truncation and every byte flipped of a small protected, compressed store: the image and
// the file of the same bytes give the same items or the same error, word for word.
TEST_F(QDBMemoryTest, DamagedImagesFailAsDamagedFilesDo) {
  const std::string bytes =
      Make("good.qdb", {{"alpha", std::string(300, 'a') + "xyz"}, {"beta", "b"}, {"gamma", ""}},
           "pw", true);
  const std::string path = Path("bad.qdb");
  int failures = 0;
  auto same = [&](const std::string& content, const std::string& what) {
    const std::string seen = FromFile(path, content, "pw");
    EXPECT_EQ(FromMemory(path, content, "pw"), seen) << what;
    if (seen.compare(0, 4, "EQDB") == 0) ++failures;
  };
  for (size_t n = 0; n < bytes.size(); ++n) same(bytes.substr(0, n), "length " + std::to_string(n));
  EXPECT_EQ(failures, static_cast<int>(bytes.size()));  // every truncation is not valid
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::string c = bytes;
    c[i] = static_cast<char>(c[i] ^ 0x5A);
    same(c, "byte " + std::to_string(i));
  }
  EXPECT_EQ(WorkFileCount(), 0);
}

// Items written to a memory store stay in memory: closing writes no file, and Image() holds them
// for a file store to read.
TEST_F(QDBMemoryTest, WritesStayInMemoryUntilImaged) {
  const std::string never = Path("never.qdb");
  const std::string empty = Make("empty.qdb", {}, "", false);
  TQDB db;
  db.OpenImage(never, empty);
  db.SetPassword("pw");
  db.SetCompression(true);
  db.AddItem(std::string(5000, 'z'), "packed");
  db.SetCompression(false);
  db.AddItem("first", "plain");
  db.AddItem("second", "other");
  ASSERT_TRUE(db.FindKey("plain"));
  db.ChangeItem("a longer text than before");  // does not fit: appended
  ASSERT_TRUE(db.FindKey("other"));
  db.Delete();
  EXPECT_EQ(WorkFileCount(), 0);
  const std::string image = db.Image();
  db.SetFileName("");
  EXPECT_FALSE(std::filesystem::exists(never));
  EXPECT_FALSE(db.InMemory());

  WriteFile(Path("imaged.qdb"), image);
  EXPECT_EQ(FromFile(Path("imaged.qdb"), image, "pw"),
            "items 2;packed=" + std::string(5000, 'z') +
                ";plain=a longer text than before;admin QF.1=\x06.name;");
}

// "Not a valid QDB file" names the store whatever the length of its name, for a damaged head
// (EQDBFileError), index (EQDBIndexError) and body (EQDBIndexError when it is read).
TEST_F(QDBMemoryTest, NotValidNamesTheStoreWhateverItsLength) {
  TQDB maker;
  maker.OpenImage("maker.qdb", std::string("QDB\0\0\0\0\0QIX\0\5\0\0\0\0\0\0\0\0", 21));
  maker.SetCompression(true);
  maker.AddItem(std::string(400, 'b'), "item");
  std::string bad_body = maker.Image();
  bad_body[9] = '\x7f';  // the only body's first piece claims more than the body holds
  for (size_t n : {1, 100, 475, 476, 477, 1000}) {
    const std::string name(n, 'n');
    const std::string expected = "The file " + name + " is not a valid QDB file";
    TQDB db;
    try {
      db.OpenImage(name, "QDB");
      ADD_FAILURE() << "a head of three bytes opened";
    } catch (const EQDBFileError& e) {
      EXPECT_EQ(e.what(), expected) << n;
    }
    try {
      db.OpenImage(name, std::string("QDB\0\0\0\0\0QIX\0\1\0\0\0\0", 17));
      ADD_FAILURE() << "an index of one byte opened";
    } catch (const EQDBIndexError& e) {
      EXPECT_EQ(e.what(), expected) << n;
    }
    db.OpenImage(name, bad_body);
    std::string got;
    try {
      db.GetItem(got);
      ADD_FAILURE() << "a damaged body was read";
    } catch (const EQDBIndexError& e) {
      EXPECT_EQ(e.what(), expected) << n;
    }
  }
}
