// tarnexscan end to end on the sample tree with the sample definitions built by this build:
// the same finds natively and under Wine.
#include "tarnexscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "unreadable_file.h"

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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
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
// exit 0; an unknown option or a job count out of range prints the usage on err and exits 2.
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
      {{"--jobs", "0", kTree}, 2, "", "tarnexscan: --jobs needs a number from 1 to 64\n"},
      {{"--jobs", "2x", kTree}, 2, "", "tarnexscan: --jobs needs a number from 1 to 64\n"},
      {{"--jobs", "65", kTree}, 2, "", "tarnexscan: --jobs needs a number from 1 to 64\n"},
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

// Everything a scan leaves: status, standard output and error, session log and problem log, with
// only the clock taken out (the timestamps of the log, the elapsed time of the summary).
struct ScanOutput {
  int status = -1;
  std::string out, err, log, problems;
};

ScanOutput ScanWithJobs(const std::string& work, int jobs, std::vector<std::string> args,
                        const std::function<bool()>& stop_asked = nullptr) {
  // The same names for every run: the session log names the problem log.
  const std::string log = work + "/session.log";
  const std::string problems = work + "/problems.log";
  std::filesystem::remove(log);
  std::filesystem::remove(problems);
  args.insert(args.begin(), {"--jobs", std::to_string(jobs), "--db", kDb, "--log", log,
                             "--problems", problems});
  std::ostringstream out, err;
  ScanOutput r;
  r.status = RunTarnexScan(args, out, err, stop_asked ? stop_asked : [] { return false; });
  r.out = std::regex_replace(out.str(), std::regex(R"( in \d+m:\d+s @ \d+ files/s)"), " in T");
  r.err = err.str();
  r.log = std::regex_replace(ReadFile(log), std::regex(R"(\[[^\]\r\n]*\] )"), "");
  r.problems = ReadFile(problems);
  return r;
}

void ExpectSameOutput(const ScanOutput& one, const ScanOutput& many, const std::string& what) {
  EXPECT_EQ(one.status, many.status) << what;
  EXPECT_EQ(one.out, many.out) << what;
  EXPECT_EQ(one.err, many.err) << what;
  EXPECT_EQ(one.log, many.log) << what;
  EXPECT_EQ(one.problems, many.problems) << what;
}

// A tree of a few hundred files in several folders: harmless files of scanned and other
// extensions, programs by content under other extensions, copies of the sample trojans among them
// (in scanned files, in a name the definitions except, in an ignored folder, under a name of
// another extension, inside a ZIP archive), empty files and one file nobody may read. Returns the
// path of the unreadable file.
std::string MakeTree(const std::string& root) {
  const std::string backdoor = ReadFile(kTree + "/games/solitaire.exe");
  const std::string dropper = ReadFile(kTree + "/downloads/FREEPICS.EXE");
  const std::string keylogger = ReadFile(kTree + "/system/msupdate.com");
  const char* const exts[] = {".exe", ".dll", ".txt", ".ini", ".dat", ".com", ".htm"};
  for (int folder = 0; folder < 6; ++folder) {
    const std::string dir = root + "/folder" + std::to_string(folder) + "/sub";
    for (int i = 0; i < 60; ++i) {
      const std::string name = dir + (i % 2 ? "" : "/..") + "/file" + std::to_string(i) +
                               exts[(i + folder) % 7];
      // Sizes around the 10240-byte head, zero bytes included.
      std::string bytes(static_cast<size_t>((i * 397 + folder * 1031) % 14000), '\0');
      for (size_t k = 0; k < bytes.size(); k += 3) bytes[k] = static_cast<char>(k * 7 + i);
      WriteFile(name, bytes);
    }
    WriteFile(dir + "/backdoor" + std::to_string(folder) + ".exe", backdoor);  // 6 finds
    WriteFile(dir + "/dropper" + std::to_string(folder) + ".scr", dropper);    // 6 finds
    WriteFile(dir + "/empty" + std::to_string(folder) + ".exe", "");
    // Examined with --stealth only; the sample trojans are text, so these never match.
    WriteFile(dir + "/program" + std::to_string(folder) + ".dat", "MZ" + std::string(300, '\0'));
  }
  WriteFile(root + "/folder2/hosts.sam.exe", backdoor);         // excepted by the definitions
  WriteFile(root + "/skipme/keylog.exe", keylogger);            // ignored with --ignore skipme
  WriteFile(root + "/folder3/keylog.dat", keylogger);           // not a program: never examined
  WriteFile(root + "/folder5/keylog.exe", keylogger);           // 1 find
  // The backdoor and a text file, packed by Info-ZIP: 1 find with --archives.
  const std::string zip = ReadFile(std::string(ARCHIVE_FIXTURES) + "/samples/games.zip");
  EXPECT_FALSE(zip.empty());
  WriteFile(root + "/folder1/bundle.zip", zip);
  const std::string unreadable = root + "/folder0/locked.exe";
  WriteFile(unreadable, keylogger);
  return unreadable;
}

// --jobs changes nothing a user or a script sees: a table of trees and options, each scanned with
// one job and with four.
TEST_F(TarnexScanTest, SeveralJobsGiveTheOutputOfOne) {
  const std::string tree = Work("tree");
  UnreadableFile locked(MakeTree(tree));
  struct Case {
    std::string what;
    std::vector<std::string> args;
    int finds;  // FOUND lines (the unreadable file's find excepted, which no job count sees)
    bool generated;  // the generated tree is walked
  };
  const Case cases[] = {
      {"sample tree", {kTree}, 5, false},
      {"generated tree", {"--ignore", "skipme", tree}, 13, true},
      {"generated tree, nothing ignored", {tree}, 14, true},
      {"generated tree, stealth programs", {"--stealth", "--ignore", "skipme", tree}, 13, true},
      {"generated tree, archives", {"--archives", "--ignore", "skipme", tree}, 14, true},
      {"named files and folders",
       {"-q", tree + "/folder3", kTree + "/docs/keylog.txt", tree},
       17,
       true},
  };
  for (const Case& c : cases) {
    const ScanOutput one = ScanWithJobs(work_.string(), 1, c.args);
    const ScanOutput four = ScanWithJobs(work_.string(), 4, c.args);
    ExpectSameOutput(one, four, c.what);
    EXPECT_EQ(Count(one.out, " FOUND\n") - Count(one.out, "locked.exe:"), c.finds)
        << c.what << "\n" << one.out;
    if (locked.held() && c.generated) {
      // The file nobody may read is a problem in the walk, reported in its place.
      EXPECT_NE(one.err.find("locked.exe: Could not scan this file.  Error Code = "),
                std::string::npos)
          << c.what << ": " << one.err;
    }
  }
}

// A stop half-way (Ctrl-C) ends the walk where it stands: the files accepted before the stop are
// examined, and the summary counts exactly what was printed, with one job and with four.
TEST_F(TarnexScanTest, StopInTheMiddleLeavesAConsistentSummary) {
  const std::string tree = Work("tree");
  MakeTree(tree);
  const ScanOutput whole = ScanWithJobs(work_.string(), 1, {tree});
  ScanOutput stopped[2];
  const int jobs[2] = {1, 4};
  for (int k = 0; k < 2; ++k) {
    int polls = 0;
    // The scan polls every ten files: stop at about the 150th of the tree's 390.
    stopped[k] = ScanWithJobs(work_.string(), jobs[k], {tree}, [&polls] { return ++polls > 15; });
  }
  ExpectSameOutput(stopped[0], stopped[1], "stopped");
  const ScanOutput& s = stopped[0];
  EXPECT_EQ(s.err, "tarnexscan: scan stopped\n");
  EXPECT_EQ(s.status, 1);
  const int finds = Count(s.out, " FOUND\n");
  EXPECT_GT(finds, 0);
  EXPECT_LT(finds, Count(whole.out, " FOUND\n"));
  EXPECT_NE(s.out.find("(" + std::to_string(finds) + " find(s))"), std::string::npos) << s.out;
  EXPECT_EQ(Count(s.log, "Constructing Cleaner Record"), finds);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(s.out, m, std::regex(R"((\d+) files scanned)"))) << s.out;
  EXPECT_GE(std::stoi(m[1]), 150);
  EXPECT_LT(std::stoi(m[1]), 170);
  EXPECT_TRUE(std::regex_search(s.log, std::regex("End Session")));
}

}  // namespace
}  // namespace tarnex
