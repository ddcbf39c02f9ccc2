/*
 * Feeds hand-built trojans and file paths to AddCleanerRecord and compares the clean list, the log
 * text and the names told to the observer with expected values. A test registers a trojan through
 * AddTrojan, hands the returned index to AddCleanerRecord with a path, then reads
 * state_.cleanlist. The paths are only text here: no test creates the files it names. State, log
 * folder and observer belong to the fixture, so each test starts with empty tables and its own
 * log. The last test stands apart and checks how a path is cut down to its name part.
 */
#include "scan/clean_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "scan/scan_test_files.h"

namespace tarnex {
namespace {

// Leaves rootkey and rootname at their defaults, because a definition holds only the ID and the
// two arguments. The root is filled in when the clean list entry is made.
tcleanrec Cleaner(uint8_t id, const std::string& primary = "", const std::string& secondary = "") {
  tcleanrec c;
  c.cleanid = id;
  c.primary = primary;
  c.secondary = secondary;
  return c;
}

class FoundNames : public TDefsObserver {
 public:
  void FoundListAdd(const std::string& name) override { names.push_back(name); }
  std::vector<std::string> names;
};

class CleanListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.options.logoptions.filename = dir_.Path("logfile.txt");
    state_.drivelist = {{"A:\\", kDriveRemovable}, {"C:\\", kDriveFixed}, {"N:\\", kDriveRemote}};
  }

  int AddTrojan(const std::string& name, const std::vector<tcleanrec>& cleaners) {
    // Taking a new slot can grow the table and move its elements, so t is good only until another
    // slot is touched. The loop below touches nothing but t's own cleaners.
    ttrojanrec& t = state_.trojans.trojan[state_.trojans.count];
    t.name = name;
    for (const tcleanrec& c : cleaners) t.cleaners[t.cleanercount++] = c;
    // The count before the increment is the new trojan's index, which is what AddCleanerRecord
    // takes.
    return state_.trojans.count++;
  }

  std::string Log() const { return dir_.Read(state_.options.logoptions.filename); }

  TempDir dir_;
  TEngineState state_;
  FoundNames found_;
};

// A found file as the scan hands it over, and its name part, on this system.
#ifdef _WIN32
const char kFound[] = "C:\\Games\\demo.exe";
const char kFound2[] = "D:\\dir:two.exe";  // the name part follows the drive colon
#else
const char kFound[] = "/Games/demo.exe";
const char kFound2[] = "/dir/two.exe";
#endif

TEST_F(CleanListTest, FirstFindMakesConcreteActionsForTheFile) {
  const int t = AddTrojan(
      "Demo",
      {Cleaner(1), Cleaner(2, "", "HKLM\\Software\\Run"), Cleaner(3, "HKCU\\Software\\Demo"),
       Cleaner(4), Cleaner(5, "C:\\WIN\\a.ini", "C:\\WIN\\b.ini"),
       Cleaner(6, "notepad.exe %1", "HKCR\\txtfile\\shell\\open\\command"), Cleaner(9, "x", "y")});
  AddCleanerRecord(state_, t, kFound, &found_);

  ASSERT_EQ(state_.cleanlist.count, 1);
  const tcleanlistrec& rec = state_.cleanlist.recs[0];
  EXPECT_EQ(rec.name, "Demo");
  EXPECT_FALSE(rec.remote);
  EXPECT_FALSE(rec.cleaned);
  // One entry per cleaner, in the cleaners' order. ID 4 and the undefined ID 9 get entries too;
  // for ID 9 the arguments "x" and "y" are dropped.
  ASSERT_EQ(rec.count, 7);
  struct Want {
    uint8_t id;
    uint32_t rootkey;
    const char* rootname;
    const char* primary;
    const char* secondary;
  } want[] = {
      {1, 0, "", kFound, ""},
      {2, kHkeyLocalMachine, "HKEY_LOCAL_MACHINE", "demo.exe", "\\Software\\Run"},
      {3, kHkeyCurrentUser, "HKEY_CURRENT_USER", "\\Software\\Demo", ""},
      {4, 0, "", "", ""},
      {5, 0, "", "C:\\WIN\\a.ini", "C:\\WIN\\b.ini"},
      {6, kHkeyClassesRoot, "HKEY_CLASSES_ROOT", "notepad.exe %1",
       "\\txtfile\\shell\\open\\command"},
      {9, 0, "", "", ""},
  };
  // The registry path comes from a different argument for each ID: the secondary for IDs 2 and 6,
  // the primary for ID 3. ID 2 gets the name part of the found file as its primary, while ID 1
  // gets the whole path.
  for (int i = 0; i < 7; ++i) {
    const tcleanrec& e = rec.entries[i];
    EXPECT_EQ(e.cleanid, want[i].id) << i;
    EXPECT_EQ(e.rootkey, want[i].rootkey) << i;
    EXPECT_EQ(e.rootname, want[i].rootname) << i;
    EXPECT_EQ(e.primary, want[i].primary) << i;
    EXPECT_EQ(e.secondary, want[i].secondary) << i;
  }
  EXPECT_TRUE(state_.trojans.trojan[t].found);
  EXPECT_EQ(found_.names, std::vector<std::string>{"Demo"});
  // The leading "] " ends the time stamp and the trailing line break ends the line, so the message
  // has to match in full.
  EXPECT_NE(Log().find(std::string("] Constructing Cleaner Record for Demo which was found in ") +
                       kFound + "\r\n"),
            std::string::npos)
      << Log();
}

TEST_F(CleanListTest, LaterFindAppendsOnlyTheFileDependentArguments) {
  const int t = AddTrojan("Demo", {Cleaner(1), Cleaner(2, "", "HKLM\\Run"), Cleaner(3, "HKCU\\K"),
                                   Cleaner(5, "a", "b"), Cleaner(6, "v", "HKLM\\V")});
  AddCleanerRecord(state_, t, "C:\\one.exe", &found_);
  AddCleanerRecord(state_, t, kFound2, &found_);

  ASSERT_EQ(state_.cleanlist.count, 1);
  const tcleanlistrec& rec = state_.cleanlist.recs[0];
  // Two finds of five cleaners: entries 0..4 come from the first file, 5..9 from the second, in
  // the same order.
  ASSERT_EQ(rec.count, 10);
  EXPECT_EQ(rec.entries[5].primary, kFound2);
  EXPECT_EQ(rec.entries[6].primary, "two.exe");
  EXPECT_EQ(rec.entries[6].secondary, "\\Run");
  EXPECT_EQ(rec.entries[6].rootname, "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(rec.entries[7].primary, "\\K");
  EXPECT_EQ(rec.entries[7].rootkey, kHkeyCurrentUser);
  // IDs 5 and 6 do not depend on the found file, so the second find appends only their IDs. Their
  // arguments stay in entries 3 and 4 of the first find.
  for (int i : {8, 9}) {
    EXPECT_EQ(rec.entries[i].cleanid, i == 8 ? 5 : 6);
    EXPECT_EQ(rec.entries[i].primary, "") << i;
    EXPECT_EQ(rec.entries[i].secondary, "") << i;
    EXPECT_EQ(rec.entries[i].rootkey, 0u) << i;
  }
  EXPECT_EQ(found_.names, std::vector<std::string>{"Demo"});  // listed once
}

TEST_F(CleanListTest, RemoteIsDecidedByTheFirstFind) {
  const int net = AddTrojan("Net", {Cleaner(1)});
  const int local = AddTrojan("Local", {Cleaner(1)});
  AddCleanerRecord(state_, net, "N:\\share\\x.exe", &found_);
  AddCleanerRecord(state_, net, "C:\\x.exe", &found_);
  AddCleanerRecord(state_, local, "C:\\y.exe", &found_);
  AddCleanerRecord(state_, local, "N:\\y.exe", &found_);
  AddCleanerRecord(state_, local, "n:\\y.exe", &found_);  // letter compared exactly
  EXPECT_TRUE(state_.cleanlist.recs[0].remote);
  EXPECT_FALSE(state_.cleanlist.recs[1].remote);

  state_.cleanlist.Clear();
  AddCleanerRecord(state_, local, "n:\\y.exe", &found_);
  EXPECT_FALSE(state_.cleanlist.recs[0].remote);
}

TEST_F(CleanListTest, FindCleanListRecordIsExactAndTakesTheLast) {
  tcleanlist list;
  for (const char* n : {"Alpha", "Beta", "Alpha"}) list.recs[list.count++].name = n;
  EXPECT_EQ(FindCleanListRecord(list, "Alpha"), 2);
  EXPECT_EQ(FindCleanListRecord(list, "Beta"), 1);
  EXPECT_EQ(FindCleanListRecord(list, "beta"), -1);
  // Slots past the count have empty names, so a search that ran over the whole table would return
  // an index here.
  EXPECT_EQ(FindCleanListRecord(list, ""), -1);
  list.recs[5].name = "Ghost";  // past the count: not part of the list
  EXPECT_EQ(FindCleanListRecord(list, "Ghost"), -1);
}

TEST_F(CleanListTest, FullTablesAreNeverWrittenPast) {
  // A record fills up: 3 cleaners per find, 501 entries hold 167 finds exactly.
  const int t = AddTrojan("Busy", {Cleaner(1), Cleaner(4), Cleaner(1)});
  // Find 166 writes entries 498..500 and find 167 gets no room for its three. Entry 500 belongs to
  // the third cleaner, an ID 1, so it shows the path. The null observer is part of the test: the
  // call has to do without one.
  for (int i = 0; i < 168; ++i) AddCleanerRecord(state_, t, "C:\\f" + std::to_string(i), nullptr);
  EXPECT_EQ(state_.cleanlist.recs[0].count, kTableSize);
  EXPECT_EQ(state_.cleanlist.recs[0].entries[500].primary, "C:\\f166");
  EXPECT_NE(Log().find("3 clean action(s) for C:\\f167 dropped"), std::string::npos);

  // The list fills up (only possible when records were made under other names): the next
  // trojan is logged and not listed.
  state_.cleanlist.Clear();
  // None of the names R0..R500 equals "Late", so the find needs a new record and meets the full
  // list.
  for (int i = 0; i < kTableSize; ++i) state_.cleanlist.recs[i].name = "R" + std::to_string(i);
  state_.cleanlist.count = kTableSize;
  const int late = AddTrojan("Late", {Cleaner(1)});
  AddCleanerRecord(state_, late, "C:\\x", &found_);
  EXPECT_EQ(state_.cleanlist.count, kTableSize);
  // A find that could not be listed is neither announced nor marked on its trojan.
  EXPECT_TRUE(found_.names.empty());
  EXPECT_FALSE(state_.trojans.trojan[late].found);
  EXPECT_NE(Log().find("Clean list is full; Late found in C:\\x was not added"), std::string::npos);
}

// One rule for the name part of a path, everywhere: after the last separator of the system
// (on Windows also "/" and the drive colon; on POSIX a colon is part of a name).
TEST(FileNamePart, AfterTheLastSeparatorOfTheSystem) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
#ifdef _WIN32
      {"C:\\a\\b.exe", "b.exe"}, {"C:b.exe", "b.exe"}, {"C:\\dir\\", ""}, {"a/b.exe", "b.exe"},
#else
      {"/a/b.exe", "b.exe"}, {"/a/c:b.exe", "c:b.exe"}, {"/dir/", ""}, {"a\\b.exe", "a\\b.exe"},
#endif
      {"b.exe", "b.exe"},
  };
  // A path ending in a separator has an empty name part, and one without a separator is its own
  // name part.
  for (const auto& c : cases) EXPECT_EQ(platform::FileNamePart(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace tarnex
