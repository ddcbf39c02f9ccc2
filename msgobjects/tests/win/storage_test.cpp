// VolatileStorage over the real registry: shared named keys, dotted names, the first and last
// store, and the binary and text files.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "storage_format.h"
#include "test_support.h"
#include "volatile_storage.h"

using namespace zltest;
using zlmsg::VolatileStorage;

namespace {

const char kBase[] = "Software\\Aldrith\\Shared Technology\\Volatile Storage";
const char kShared[] = "Software\\Aldrith\\Shared Technology";

// Drops the last character of KeyPath, which must not be empty. The first test expects the result
// to be the base key plus "\X", with no trailing separator, and the registry helpers are given it
// in that form.
std::string Key(const VolatileStorage& s) {
  std::string k = s.KeyPath();
  k.pop_back();
  return k;
}

class Storage : public ::testing::Test {
 protected:
  // A base key left in the registry by something else would change what the first store does, so
  // the test stops before creating one.
  void SetUp() override { ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kBase)) << "no store alive"; }
  // The test framework builds a new fixture for each test, so each one starts with its own folder
  // object, and stores local to a test body are gone before the folder is removed.
  TempDir dir_{"storage"};
};

TEST_F(Storage, NamedStoresShareOneKeyAndTheLastRemovesIt) {
  // Held by pointer so that the test can end the two stores one at a time and look at the registry
  // in between.
  auto one = std::make_unique<VolatileStorage>("X");
  auto two = std::make_unique<VolatileStorage>("X");
  std::string key = std::string(kBase) + "\\X";
  EXPECT_EQ(Key(*one), key);
  // The count is kept as a value in the shared key itself, so it can be read from outside the
  // stores.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, key, "Reference Count"), 2);
  ASSERT_TRUE(two->SetString("A", "shared"));
  // Subkeys whose names grow in enumeration order, a tree every platform must remove.
  ASSERT_TRUE(two->SetString("B.X", "1"));
  ASSERT_TRUE(two->SetString("CCCCCCCC.DDDDDDDDDDDD.Y", "2"));
  std::string text;
  // Written through one store and read through the other, which shows that they work on the same
  // key.
  ASSERT_TRUE(one->GetString("A", text));
  EXPECT_EQ(text, "shared");
  one.reset();
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, key, "Reference Count"), 1);
  two.reset();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kBase));
  // This holds only while nothing else for this user lives under the shared key.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kShared)) << "empty ancestors pruned";
}

TEST_F(Storage, UnnamedStoresGetTickKeys) {
  VolatileStorage s(nullptr);
  // A result of 0 from rfind with start position 0 means "begins with"; the rest of the key name
  // varies and is not compared.
  EXPECT_EQ(Key(s).rfind(std::string(kBase) + "\\Tick ", 0), 0u) << Key(s);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, Key(s), "Reference Count"), 1);
}

TEST_F(Storage, FirstStoreClearsWhatEndedProcessesLeft) {
  std::string stale = std::string(kBase) + "\\Tick 12345";
  HKEY k;
  // The stale key gets a subkey because RegDeleteKey refuses a key that has children, so clearing
  // has to work through the whole tree.
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, (stale + "\\SUB").c_str(), &k), ERROR_SUCCESS);
  RegCloseKey(k);
  {
    VolatileStorage s("fresh");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, stale));
    // While a store lives, a second one leaves other keys alone.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, (stale + "\\SUB").c_str(), &k), ERROR_SUCCESS);
    RegCloseKey(k);
    // Destroyed before s, being declared later. That makes s the last store, whose end must also
    // take the stale key made while it was alive.
    VolatileStorage second("other");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, stale));
  }
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kBase)) << "the last store clears the base key";
}

TEST_F(Storage, DottedNamesAndTypedValues) {
  VolatileStorage s("typed");
  ASSERT_TRUE(s.SetBool("A.B", true));
  // Booleans are stored as text, with "Y" for true.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, Key(s) + "\\A", "B"), "Y");
  EXPECT_TRUE(s.GetBool("A.B"));
  ASSERT_TRUE(s.SetBool("A.N", false));
  EXPECT_FALSE(s.GetBool("A.N"));
  DWORD v = 99;
  // Nothing was ever stored under A.C. The read still succeeds and replaces the 99 with 0, so
  // callers cannot tell a missing number from a zero by the result; Exists is there for that.
  EXPECT_TRUE(s.GetDword("A.C", v));
  EXPECT_EQ(v, 0u);
  // Empty parts between dots are skipped, so "A..D" is value D in subkey A.
  ASSERT_TRUE(s.SetDword("A..D", 0x1234));
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, Key(s) + "\\A", "D"), 0x1234);
  std::string text = "x";
  EXPECT_TRUE(s.GetString("NO.SUCH", text));
  EXPECT_EQ(text, "");
  // Clearing the error first keeps an old code from satisfying the check below.
  SetLastError(0);
  EXPECT_FALSE(s.SetString("", "x"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A name made only of dots has no parts left and is refused like an empty one.
  EXPECT_FALSE(s.SetString("...", "x"));
  const BYTE data[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(s.SetBinary("BIN", data, sizeof data));
  BYTE out[8] = {};
  EXPECT_TRUE(s.GetBinary("BIN", out, sizeof out));
  EXPECT_EQ(std::memcmp(out, data, sizeof data), 0);
  EXPECT_FALSE(s.GetBinary("BIN", out, 4)) << "does not fit";
  EXPECT_FALSE(s.GetBinary("BIN", nullptr, 8));
  // Unlike strings and numbers, a missing binary value is a failure.
  EXPECT_FALSE(s.GetBinary("MISSING", out, sizeof out));
  EXPECT_TRUE(s.Exists("A.B"));
  EXPECT_FALSE(s.Exists("A.Z"));
}

TEST_F(Storage, DeleteTakesAValueOrASubtree) {
  VolatileStorage s("del");
  // From here "A" names two things, a value in the store's key and, through the next line, a
  // subkey. The first Delete must take the value and leave the subkey; the last one finds only the
  // subkey.
  ASSERT_TRUE(s.SetString("A", "value"));
  ASSERT_TRUE(s.SetString("A.B.C", "deep"));
  ASSERT_TRUE(s.SetString("A.E", "beside"));
  ASSERT_TRUE(s.Delete("A"));  // the value A of the store's key
  EXPECT_FALSE(s.Exists("A"));
  EXPECT_TRUE(s.Exists("A.B.C"));
  ASSERT_TRUE(s.Delete("A.B"));  // the subkey A\B with its subtree
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Key(s) + "\\A\\B"));
  EXPECT_TRUE(s.Exists("A.E"));
  ASSERT_TRUE(s.Delete("A.E"));
  ASSERT_TRUE(s.Delete("A"));  // now the empty subkey
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Key(s) + "\\A"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Key(s))) << "the store's own key stays";
}

TEST_F(Storage, SaveAndLoadCarryTheTreeByteForByte) {
  std::string first = dir_ / "first.ZLTIP", second = dir_ / "second.ZLTIP";
  {
    VolatileStorage s("save");
    // The byte above the ASCII range checks that text passes through registry and file
    // unconverted.
    ASSERT_TRUE(s.SetString("MSGHEADER.SUBJECT", "Caf\xE9"));
    ASSERT_TRUE(s.SetDword("MSGHEADER.N", 7));
    // The leading zero byte would cut the data short if it were handled as text.
    const BYTE raw[3] = {0, 1, 2};
    ASSERT_TRUE(s.SetBinary("CONTLIST.CONTENT.1.RAW", raw, 3));
    SetLastError(0);
    EXPECT_FALSE(s.Save("", false)) << "no path and none remembered";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(WriteBytes(first, {1, 2, 3}));  // an existing file is replaced
    ASSERT_TRUE(s.Save(first, true));
    EXPECT_EQ(s.FilePath(), first);
    ASSERT_TRUE(s.SetString("MSGHEADER.MORE", "x"));
    // MORE was added after the first save, so finding it in the file proves that this call wrote
    // to the path remembered from there.
    ASSERT_TRUE(s.Save("", false)) << "the remembered path";
  }
  std::vector<uint8_t> bytes = ReadBytes(first);
  zlmsg::TreeKey tree;
  ASSERT_EQ(zlmsg::ReadBinary(bytes.data(), bytes.size(), tree), zlmsg::ReadStatus::kOk);
  // The reference count belongs to the live key and must not reach the file, or a loaded store
  // would take over a foreign count.
  EXPECT_EQ(zlmsg::FindDotted(tree, "Reference Count"), nullptr);
  ASSERT_NE(zlmsg::FindDotted(tree, "MSGHEADER.MORE"), nullptr);
  {
    VolatileStorage s(nullptr);
    ASSERT_TRUE(s.Load(first));
    EXPECT_EQ(s.FilePath(), first);
    std::string text;
    s.GetString("MSGHEADER.SUBJECT", text);
    EXPECT_EQ(text, "Caf\xE9");
    ASSERT_TRUE(s.Save(second, false));
  }
  EXPECT_EQ(ReadBytes(second), bytes) << "registry round trip keeps every byte";
}

TEST_F(Storage, LoadFailures) {
  // One store serves all the attempts, so a failed load must not count as having filled it: the
  // shortened file at the end still has to be read.
  VolatileStorage s(nullptr);
  SetLastError(0);
  EXPECT_FALSE(s.Load(""));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(s.Load(dir_ / "missing.ZLTIP"));
  ASSERT_TRUE(WriteBytes(dir_ / "bad.ZLTIP", {0x58, 0xB3, 0x1D, 0x04, 0, 0, 0, 0, 0, 0, 0, 0}));
  SetLastError(0);
  EXPECT_FALSE(s.Load(dir_ / "bad.ZLTIP"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
  // A file that ends early loads what it holds: its complete records, and nothing of the record
  // it ends in.
  zlmsg::TreeKey t;
  zlmsg::SetDottedString(t, "FIRST", "kept");
  zlmsg::SetDottedString(t, "SECOND", "cut short");
  std::vector<uint8_t> file = zlmsg::WriteBinary(t);
  // Removing 6 bytes cuts into the last record, SECOND, and leaves FIRST complete.
  file.resize(file.size() - 6);
  ASSERT_TRUE(WriteBytes(dir_ / "short.ZLTIP", file));
  EXPECT_TRUE(s.Load(dir_ / "short.ZLTIP"));
  EXPECT_TRUE(s.Exists("FIRST"));
  EXPECT_FALSE(s.Exists("SECOND"));
}

TEST_F(Storage, SecondStoreOfANameDoesNotReadAgain) {
  VolatileStorage one("X");
  VolatileStorage two("X");
  ASSERT_TRUE(WriteBytes(dir_ / "junk.ZLTIP", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e'}));
  // These bytes are no valid file, so success shows that the contents were not parsed.
  EXPECT_TRUE(two.Load(dir_ / "junk.ZLTIP")) << "the key is filled already";
}

TEST_F(Storage, TextExportAndImport) {
  std::string text_path = dir_ / "export.txt";
  VolatileStorage s("text");
  ASSERT_TRUE(s.SetDword("H.N", 255));
  ASSERT_TRUE(s.SetString("H.S", "hello"));
  // The empty string and the binary value below are left out of the text form, as the expected
  // export shows.
  ASSERT_TRUE(s.SetString("H.EMPTY", ""));
  const BYTE raw[2] = {1, 2};
  ASSERT_TRUE(s.SetBinary("H.B", raw, 2));
  SetLastError(0);
  EXPECT_FALSE(s.ExportText(""));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(s.ExportText(text_path));
  std::vector<uint8_t> bytes = ReadBytes(text_path);
  // Numbers are written as eight hex digits, so 255 becomes 0x000000FF, and each line ends in CR
  // LF.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "H.N=0x000000FF\r\nH.S=hello\r\n");
  ASSERT_TRUE(s.SetString("P.OLD", "gone"));
  // Importing under "P" first clears what was there, then puts the prefix before each name: H.N
  // arrives as P.H.N. The hex form comes back as a real DWORD, not as text.
  ASSERT_TRUE(s.ImportText(text_path, "P"));
  EXPECT_FALSE(s.Exists("P.OLD"));
  DWORD n = 0;
  ASSERT_TRUE(s.GetDword("P.H.N", n));
  EXPECT_EQ(n, 255u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, Key(s) + "\\P\\H", "N"), 255);
  std::string str;
  s.GetString("P.H.S", str);
  EXPECT_EQ(str, "hello");
  EXPECT_FALSE(s.ImportText(dir_ / "missing.txt", nullptr));
}

}  // namespace
