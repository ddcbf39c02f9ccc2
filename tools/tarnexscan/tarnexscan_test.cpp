// tarnexscan end to end on the sample tree with the sample definitions built by this build:
// the same finds natively and under Wine.
#include "tarnexscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarnex {
namespace {

const std::string kTree = TARNEXSCAN_SAMPLE_TREE;
const std::string kDb = TARNEXSCAN_SAMPLE_DB;

struct ScanRun {
  int status = -1;
  std::string out, err;
};

ScanRun Scan(std::vector<std::string> args) {
  std::ostringstream out, err;
  ScanRun r;
  r.status = RunTarnexScan(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The find lines with the tree's own path cut off and "/" between folders, sorted.
std::vector<std::string> Finds(const std::string& out) {
  std::vector<std::string> finds;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 6 || line.compare(line.size() - 6, 6, " FOUND") != 0) continue;
    std::replace(line.begin(), line.end(), '\\', '/');
    std::string tree = kTree;
    std::replace(tree.begin(), tree.end(), '\\', '/');
    if (line.rfind(tree, 0) == 0) line = line.substr(tree.size());
    finds.push_back(line);
  }
  std::sort(finds.begin(), finds.end());
  return finds;
}

class TarnexScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ =
        std::filesystem::temp_directory_path() /
        ("tarnexscan-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(work_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(work_, ec);
  }
  std::string Work(const std::string& name) const { return (work_ / name).string(); }
  std::filesystem::path work_;
};

const std::vector<std::string> kSampleFinds = {
    "/My Documents/solitaire copy.exe: Demo.Backdoor FOUND",
    "/downloads/FREEPICS.EXE: Demo.Dropper FOUND",
    "/downloads/screensaver.scr: Demo.Dropper FOUND",
    "/games/solitaire.exe: Demo.Backdoor FOUND",
    "/system/msupdate.com: Demo.Keylogger FOUND",
};

TEST_F(TarnexScanTest, SampleTreeFindsTheSampleTrojans) {
  const ScanRun r = Scan({"--db", kDb, "--log", Work("session.log"), kTree});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Finds(r.out), kSampleFinds) << r.out;
  EXPECT_NE(r.out.find("Database v3.1.0001, dated 2003-01-15, 5 trojan definitions."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Trojans found: 3 (5 find(s))"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  std::ifstream log(Work("session.log"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("] *** Begin Session ***\r\n"), std::string::npos);
  EXPECT_NE(text.find("] Constructing Cleaner Record for Demo.Backdoor which was found in "),
            std::string::npos);
  EXPECT_NE(text.find("] *** End Session ***\r\n"), std::string::npos);
}

TEST_F(TarnexScanTest, IgnoreEntriesAndNamedFiles) {
  const std::string keylog = kTree + "/docs/keylog.txt";
  // A .txt file named directly is examined; with an ignore entry for "games" that folder's
  // trojan is skipped in the walk.
  const ScanRun r = Scan({"-q", "--db", kDb, "--ignore", "games", kTree, keylog});
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> expected = kSampleFinds;
  expected.erase(
      std::find(expected.begin(), expected.end(), "/games/solitaire.exe: Demo.Backdoor FOUND"));
  expected.push_back("/docs/keylog.txt: Demo.Keylogger FOUND");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Finds(r.out), expected) << r.out;
  EXPECT_EQ(r.out.find("Trojans found"), std::string::npos);  // -q: no summary
}

TEST_F(TarnexScanTest, MissingPathIsReportedAndScanningGoesOn) {
  const std::string gone = Work("gone.exe");
  const ScanRun r = Scan({"-q", "--db", kDb, "--problems", Work("problems.log"), gone, kTree});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Finds(r.out), kSampleFinds);
  EXPECT_NE(r.err.find(gone + ": Could not scan this file.  Error Code = 2"), std::string::npos)
      << r.err;
  std::ifstream problems(Work("problems.log"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(problems)), {});
  EXPECT_EQ(text, gone +
                      "\r\nPROBLEM: Could not scan this file.  Error Code = 2\r\n"
                      "SOLUTION: Inspect the file manually or ask for help.\r\n\r\n");

  const ScanRun alone = Scan({"-q", "--db", kDb, gone});
  EXPECT_EQ(alone.status, 2);  // errors only
}

TEST_F(TarnexScanTest, ExitStatusesAndBadInput) {
  std::filesystem::create_directories(Work("clean"));
  std::ofstream(Work("clean/a.exe")) << "nothing to see";
  EXPECT_EQ(Scan({"--db", kDb, Work("clean")}).status, 0);

  EXPECT_EQ(Scan({"--db", kDb}).status, 2);                         // no path
  EXPECT_EQ(Scan({"--frobnicate", "--db", kDb, kTree}).status, 2);  // unknown option
  EXPECT_EQ(Scan({"--db"}).status, 2);                              // option without value

  const ScanRun missing_db = Scan({"--db", Work("typo.cdb"), kTree});
  EXPECT_EQ(missing_db.status, 2);
  EXPECT_NE(missing_db.err.find("typo.cdb"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Work("typo.cdb")));  // no empty store left behind

  const ScanRun wrong_password = Scan({"--db", kDb, "--password", "guess", kTree});
  EXPECT_EQ(wrong_password.status, 2);
  EXPECT_EQ(wrong_password.out, "");
  EXPECT_NE(wrong_password.err.find("cannot load"), std::string::npos) << wrong_password.err;
}

// The everyday options: --help prints the usage on out, --version the name and version, both
// exit 0; an unknown option prints the usage on err and exits 2.
TEST_F(TarnexScanTest, HelpVersionAndUnknownOption) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts, err_starts;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: tarnexscan", ""},
      {{"--version"}, 0, "tarnexscan 3.1 (build 3145)\n", ""},
      {{"--bogus", kTree}, 2, "", "tarnexscan: unknown option --bogus\nusage: tarnexscan"},
  };
  for (const Case& c : cases) {
    const ScanRun r = Scan(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out.substr(0, c.out_starts.size()), c.out_starts) << c.args[0] << ": " << r.out;
    EXPECT_EQ(r.err.substr(0, c.err_starts.size()), c.err_starts) << c.args[0] << ": " << r.err;
    if (c.out_starts.empty()) {
      EXPECT_EQ(r.out, "");
    }
    if (c.err_starts.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

// --db names the file as the store does: a name without extension is NAME.QDB, and nothing is
// created for a name that does not resolve to a definitions file.
TEST_F(TarnexScanTest, DefinitionsNameResolvedAsTheStoreDoes) {
  std::filesystem::copy_file(kDb, Work("defs.QDB"));
  const ScanRun r = Scan({"-q", "--db", Work("defs"), kTree});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Finds(r.out), kSampleFinds);

  std::filesystem::copy_file(kDb, Work("bare"));  // a file the store would never open as "bare"
  const ScanRun bare = Scan({"-q", "--db", Work("bare"), kTree});
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("bare.QDB"), std::string::npos) << bare.err;
  EXPECT_FALSE(std::filesystem::exists(Work("bare.QDB")));
  std::filesystem::create_directories(Work("folder.cdb"));
  EXPECT_EQ(Scan({"-q", "--db", Work("folder.cdb"), kTree}).status, 2);
}

}  // namespace
}  // namespace tarnex
