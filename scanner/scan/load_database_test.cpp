/*
 * Runs the definitions load on small stores written to a temporary folder and checks what it
 * leaves in the engine state, the failure text, the session log and the observer's events. A
 * fixture test writes a store at DbPath, calls Load, which passes the shared recorder to
 * LoadDatabase, and then inspects the fixture's members. State, events and log carry over from one
 * load to the next within a test, so tests that load in a loop reset what they compare and search
 * the log by content or by growth. The last two tests check the parsing helpers without any store.
 */
#include "scan/load_database.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scan/definitions_test_store.h"
#include "scan/scan_test_files.h"

namespace tarnex {
namespace {

// Flattens the observer calls into one list of strings, so a single comparison checks both their
// values and their order across different callbacks. Message pumping is only counted, which keeps
// it from cluttering the list between steps.
class Recorder : public TDefsObserver {
 public:
  void SetStatus(bool busy, const std::string& text) override {
    events.push_back((busy ? "busy:" : "ready:") + text);
  }
  void ShowDatabaseLine(const std::string& text) override { events.push_back("line:" + text); }
  void DatabaseProgressMax(int max) override { events.push_back("max:" + std::to_string(max)); }
  void DatabaseProgressStep() override { events.push_back("step"); }
  void LetMessagesRun() override { ++pumps; }
  std::vector<std::string> events;
  int pumps = 0;
};

// The dates are derived from the name, so a value read from the wrong field or the wrong trojan
// shows up in a comparison. The default cleaner has just the two parts that the loader demands of
// a cleaner line.
TestItem Trojan(const std::string& name, const std::string& fingerprints,
                const std::string& cleaners = "1,x", const std::string& exceptions = "") {
  return {{"created", "c-" + name},  {"modified", "m-" + name},      {"name", name},
          {"description", "-"},      {"fingerprints", fingerprints}, {"cleaners", cleaners},
          {"exceptions", exceptions}};
}

// The loader stores fingerprint lines as they stand without checking their form, so these only
// have to differ from each other.
const std::string kA = "AB7E39CF071E7EB3C54BBD95DF8EE9FE";
const std::string kB = "00000000000000000000000000000001";
const std::string kC = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

class LoadDatabaseTest : public ::testing::Test {
 protected:
  // Both system folders end in a backslash because the cleaner texts put the file name right after
  // the token: "%windir%old.ini" has to become "C:\WINDOWS\old.ini". The log goes into the
  // temporary folder, where Log() reads it back.
  void SetUp() override {
    state_.localpath = dir_.root() + kSep;
    state_.sysdir = "C:\\WINDOWS\\SYSTEM\\";
    state_.windir = "C:\\WINDOWS\\";
    state_.options.logoptions.filename = dir_.Path("logfile.txt");
  }
  // Stores are written here, but the load asks the state for its path. The two agree only while
  // state_.dbfilename keeps its default.
  std::string DbPath() const { return state_.localpath + "tarnex.cdb"; }
  bool Load() {
    // LoadDatabase writes the error text only when it fails, so this marker shows up if a failure
    // leaves the cause unset.
    why_ = "<unset>";
    return LoadDatabase(state_, &recorder_, &why_);
  }
  std::string Log() const { return dir_.Read(state_.options.logoptions.filename); }

  TempDir dir_;
  TEngineState state_;
  Recorder recorder_;
  std::string why_;
};

TEST_F(LoadDatabaseTest, ReadsHeaderAndTrojansInStoreOrder) {
  WriteTestStore(
      DbPath(),
      {Header("3.1.7", "2003-02-01"),
       Trojan("Alpha", kA + "\r\n\r\n" + kB + "\r\n" + kC + "\r\n",
              "1,unused\r\n5,%windir%old.ini,%windir%new.ini\r\n3,HKCU\\Software\\Alpha\r\n"
              "6,%sysdir%run.exe %1,HKCR\\exefile\\shell\\open\\command",
              "alpha.dll\r\nALPHA.dat\r\n"),
       Trojan("Beta", kC + "\r\n" + kA + "\r\n" + kA, "2,,HKLM\\Software\\Run\r\nx7,y,z,w\r\n4,-",
              "beta.sys")});
  // An entry from before the load, to show that exception lines are appended and the list is not
  // replaced.
  state_.exceptlist = {"before"};

  ASSERT_TRUE(Load()) << why_;
  const ttrojans& db = state_.trojans;
  EXPECT_EQ(db.version, "3.1.7");
  EXPECT_EQ(db.created, "2001-01-01");
  EXPECT_EQ(db.modified, "2003-02-01");
  ASSERT_EQ(db.count, 2);
  // Three for each trojan: the fingerprint that Beta lists twice counts twice, as duplicates are
  // not merged.
  EXPECT_EQ(db.fingerprintcount, 6);

  const ttrojanrec& a = db.trojan[0];
  EXPECT_EQ(a.name, "Alpha");
  EXPECT_EQ(a.created, "c-Alpha");
  EXPECT_EQ(a.modified, "m-Alpha");
  EXPECT_EQ(a.description, "-");
  EXPECT_FALSE(a.found);
  ASSERT_EQ(a.fingerprintcount, 3);  // blank line and trailing CR LF give nothing
  EXPECT_EQ(a.fingerprints[0], kA);
  EXPECT_EQ(a.fingerprints[1], kB);
  EXPECT_EQ(a.fingerprints[2], kC);
  // A slot past the count can still be read and holds an empty string.
  EXPECT_EQ(a.fingerprints[3], "");
  ASSERT_EQ(a.cleanercount, 4);
  EXPECT_EQ(a.cleaners[0].cleanid, 1);
  EXPECT_EQ(a.cleaners[0].primary, "unused");
  EXPECT_EQ(a.cleaners[1].cleanid, 5);
  EXPECT_EQ(a.cleaners[1].primary, "C:\\WINDOWS\\old.ini");
  EXPECT_EQ(a.cleaners[1].secondary, "C:\\WINDOWS\\new.ini");
  EXPECT_EQ(a.cleaners[2].primary, "HKCU\\Software\\Alpha");  // roots are split at a find
  EXPECT_EQ(a.cleaners[2].rootkey, 0u);
  EXPECT_EQ(a.cleaners[3].primary, "C:\\WINDOWS\\SYSTEM\\run.exe %1");
  EXPECT_EQ(a.cleaners[3].secondary, "HKCR\\exefile\\shell\\open\\command");

  const ttrojanrec& b = db.trojan[1];
  ASSERT_EQ(b.cleanercount, 3);
  EXPECT_EQ(b.cleaners[0].cleanid, 2);  // doubled comma: the key is the second part
  EXPECT_EQ(b.cleaners[0].primary, "HKLM\\Software\\Run");
  EXPECT_EQ(b.cleaners[0].secondary, "");
  EXPECT_EQ(b.cleaners[1].cleanid, 0);  // not a number; fourth part ignored
  EXPECT_EQ(b.cleaners[1].primary, "y");
  EXPECT_EQ(b.cleaners[1].secondary, "z");
  EXPECT_EQ(b.cleaners[2].cleanid, 4);

  EXPECT_EQ(state_.exceptlist,
            (std::vector<std::string>{"before", "alpha.dll", "ALPHA.dat", "beta.sys"}));
  EXPECT_EQ(state_.databaseinfo, "Database v3.1.7, dated 2003-02-01, 6 trojan definitions.");
  // The maximum is the three items less the header, with one step per trojan. The database line
  // comes before the ready status.
  EXPECT_EQ(recorder_.events,
            (std::vector<std::string>{"busy:Loading database...", "max:2", "step", "step",
                                      "line:" + state_.databaseinfo, "ready:Ready."}));
  EXPECT_EQ(recorder_.pumps, 2);
}

// One item is enough to pass the check for an empty store; the trojan loop then runs zero times.
TEST_F(LoadDatabaseTest, HeaderOnlyLoadsNoTrojans) {
  WriteTestStore(DbPath(), {Header("2.0")});
  ASSERT_TRUE(Load()) << why_;
  EXPECT_EQ(state_.trojans.count, 0);
  EXPECT_EQ(state_.databaseinfo, "Database v2.0, dated 2002-05-01, 0 trojan definitions.");
}

TEST_F(LoadDatabaseTest, PasswordIsASettingWithTheShippedDefault) {
  WriteTestStore(DbPath(), {Header()}, "another");
  EXPECT_EQ(state_.dbpassword, "morvitash");
  EXPECT_FALSE(Load());
  // The exact match shows that the store's own error text is handed on without a prefix. The same
  // state can be loaded again after the failure.
  EXPECT_EQ(why_, "The password you have provided is invalid");
  state_.dbpassword = "another";
  EXPECT_TRUE(Load()) << why_;
}

// A trojan is counted only after all its fields are read, so with Good, Bad and Later the count
// stays at 1: Bad throws before it is counted and Later is never reached. The line "1,," fails
// like "3" does, because dropping empty pieces leaves only "1".
TEST_F(LoadDatabaseTest, BrokenDefinitionsFailWithTheirCause) {
  struct Case {
    const char* what;
    std::vector<TestItem> items;
    // The fields the store defines. The items may give values for more: NoCleaners has a cleaner
    // text, yet the load ends when it looks up the undefined field.
    std::vector<std::string> fields;
    const char* cause;
    int loaded;  // trojans read before the failure stay in memory
  } cases[] = {
      {"empty store", {}, AllDefinitionFields(), "empty", 0},
      {"cleaner line without argument",
       {Header(), Trojan("Good", kA), Trojan("Bad", kB, "1,x\r\n3"), Trojan("Later", kC)},
       AllDefinitionFields(),
       "cleaner line \"3\" of trojan Bad has no argument",
       1},
      {"argument empty after splitting",
       {Header(), Trojan("Bad", kB, "1,,")},
       AllDefinitionFields(),
       "has no argument",
       0},
      {"missing field",
       {Header(), Trojan("NoCleaners", kA)},
       {"version", "created", "modified", "name", "description", "fingerprints", "exceptions"},
       "no field \"cleaners\"",
       0},
      {"missing header field",
       {{{"created", "2001"}, {"modified", "2002"}}},
       {"created", "modified", "name"},
       "no field \"version\"",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTestStore(DbPath(), c.items, "morvitash", c.fields);
    state_.trojans.Clear();
    state_.databaseinfo.clear();
    recorder_.events.clear();
    EXPECT_FALSE(Load());
    EXPECT_NE(why_.find(c.cause), std::string::npos) << why_;
    EXPECT_EQ(state_.trojans.count, c.loaded);
    EXPECT_EQ(state_.databaseinfo, "");
    EXPECT_EQ(recorder_.events.front(), "busy:Loading database...");
    // A failed load returns before the ready status is sent, so the last status the observer saw
    // is the busy one. Taking five characters also works for the shorter "step".
    for (const std::string& e : recorder_.events) EXPECT_NE(e.substr(0, 5), "ready") << e;
    // The log keeps the lines of earlier cases, so the search includes this case's own cause.
    EXPECT_NE(Log().find("Unable to load the trojan database: " + why_), std::string::npos);
  }
}

TEST_F(LoadDatabaseTest, NotAStoreFileOrNoFileFails) {
  dir_.Write("tarnex.cdb", "this is not a definition file at all");
  EXPECT_FALSE(Load());
  EXPECT_NE(why_.find("is not a valid QDB file"), std::string::npos) << why_;

  // A missing file becomes an empty store, and an empty store does not load.
  state_.dbfilename = dir_.Path("missing.cdb");
  EXPECT_FALSE(Load());
  EXPECT_NE(why_.find("empty"), std::string::npos) << why_;
}

// With 501 slots, the 503 fingerprint lines of Many lose 2. The store holds 503 trojans, Many and
// T1 to T502, so the last slot, 500, gets T500, and T501 and T502 are dropped. The total is 501
// fingerprints from Many plus one from each of the 500 others.
TEST_F(LoadDatabaseTest, FullTablesDropWhatDoesNotFitWithALogLine) {
  std::string many;
  for (int i = 0; i < kTableSize + 2; ++i) many += kA + "\r\n";
  std::vector<TestItem> items = {Header(), Trojan("Many", many)};
  for (int i = 1; i < kTableSize + 2; ++i) items.push_back(Trojan("T" + std::to_string(i), kB));
  WriteTestStore(DbPath(), items);

  ASSERT_TRUE(Load()) << why_;
  EXPECT_EQ(state_.trojans.count, kTableSize);
  EXPECT_EQ(state_.trojans.trojan[0].fingerprintcount, kTableSize);
  EXPECT_EQ(state_.trojans.trojan[500].name, "T500");
  EXPECT_EQ(state_.trojans.fingerprintcount, kTableSize + 500);
  EXPECT_NE(Log().find("Trojan Many has more than 501 fingerprints; 2 dropped"), std::string::npos);
  EXPECT_NE(Log().find("The database holds more than 501 trojans; 2 dropped"), std::string::npos)
      << Log();
}

// The load from an image in memory gives what the load of the file of those bytes gives: the
// same trojans, database line, failure cause, observer events and log lines.
TEST_F(LoadDatabaseTest, ImageLoadsAsTheFileDoes) {
  struct Case {
    const char* what;
    std::vector<TestItem> items;
    std::string password;
  } cases[] = {
      {"good", {Header("3.1"), Trojan("A", kA + "\r\n" + kB, "1,x\r\n2,%windir%\\y,z"),
                Trojan("B", kC, "5,a,b", "skip.exe")}, "morvitash"},
      {"broken cleaner", {Header(), Trojan("Good", kA), Trojan("Bad", kB, "3")}, "morvitash"},
      {"other password", {Header()}, "another"},
      {"empty", {}, "morvitash"},
  };
  // Puts everything a load leaves behind into one string, so that comparing two strings compares
  // the two ways of loading. The exception list has to be cleared here because a load only appends
  // to it.
  auto load = [&](const std::string* image) {
    state_.trojans.Clear();
    state_.exceptlist.clear();
    state_.databaseinfo.clear();
    recorder_.events.clear();
    why_ = "<unset>";
    const std::string log_before = Log();
    const bool ok = image ? LoadDatabaseImage(state_, *image, &recorder_, &why_) : Load();
    std::string seen = (ok ? "ok;" : "failed;") + why_ + ";" + state_.databaseinfo + ";";
    for (int t = 0; t < state_.trojans.count; ++t) {
      const ttrojanrec& rec = state_.trojans.trojan[t];
      // Needs at least one cleaner per loaded trojan, since the index would otherwise be -1. A
      // case added to the table must keep to this.
      seen += rec.name + "/" + std::to_string(rec.fingerprintcount) + "/" +
              std::to_string(rec.cleanercount) + "/" + rec.cleaners[rec.cleanercount - 1].primary +
              ";";
    }
    for (const std::string& e : state_.exceptlist) seen += "except " + e + ";";
    for (const std::string& e : recorder_.events) seen += e + ";";
    // Log lines without their time stamps.
    const std::string added = Log().substr(log_before.size());
    // The text of a line starts two characters after the "]" and stops before the line end: with
    // "] " at 10 and the line end at 20, the 8 characters from 12 are taken.
    for (size_t at = added.find("] "); at != std::string::npos; at = added.find("] ", at + 1))
      seen += added.substr(at + 2, added.find('\n', at) - at - 2) + ";";
    return seen;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(DbPath().c_str());  // a fresh file, as the image is made fresh
    WriteTestStore(DbPath(), c.items, c.password);
    const std::string image = dir_.Read(DbPath());
    // Both loads must start from the same bytes, or equal results would prove nothing about the
    // image path.
    EXPECT_EQ(TestStoreImage(c.items, c.password), image);
    const std::string from_file = load(nullptr);
    EXPECT_EQ(load(&image), from_file);
    // Guards against both ways failing alike: only the case named "good" may succeed.
    EXPECT_NE(from_file.find(c.what == std::string("good") ? "ok;" : "failed;"), std::string::npos)
        << from_file;
  }
  // Not a store at all: the message names the file the image stands for.
  const std::string junk = "this is not a definition file at all";
  // The file at DbPath still holds the empty store of the last case, so this message can only come
  // from the image's bytes.
  EXPECT_NE(load(&junk).find("The file " + DbPath() + " is not a valid QDB file"), std::string::npos);
}

// The low byte turns 256 into 0, 257 into 1 and -1 into 255. One character that is not a digit,
// even a trailing space, makes the whole text 0, and so does a value out of range like the last
// one.
TEST(ParseCleanId, DecimalOrZeroKeptToOneByte) {
  struct Case {
    const char* text;
    int id;
  } cases[] = {{"1", 1},   {"6", 6},    {"+3", 3},         {"007", 7}, {"256", 0},
               {"257", 1}, {"-1", 255}, {"x", 0},          {"1 ", 0},  {" 1", 0},
               {"", 0},    {"0x2", 0},  {"99999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseCleanId(c.text), c.id) << c.text;
}

// The separator is matched as a whole, so a lone CR or LF does not cut, and spaces around a piece
// are kept. An empty separator gives the text back as a single piece.
TEST(SplitPieces, CutsAtEverySeparatorAndDropsEmptyPieces) {
  EXPECT_EQ(SplitPieces("a\r\n\r\nb\r\n", "\r\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitPieces("a,,b, c ,", ","), (std::vector<std::string>{"a", "b", " c "}));
  EXPECT_EQ(SplitPieces("a\nb\r", "\r\n"), (std::vector<std::string>{"a\nb\r"}));
  EXPECT_TRUE(SplitPieces("", ",").empty());
  EXPECT_EQ(SplitPieces("a,b", ""), (std::vector<std::string>{"a,b"}));
}

}  // namespace
}  // namespace tarnex
