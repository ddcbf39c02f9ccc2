// The console scanner's --archives over archives of the sample trojans, with the sample
// definitions: "ARCHIVE: NAME FOUND" natively and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/exe_query.h"
#include "scan/scan_test_files.h"
#include "tarnexscan.h"

namespace tarnex {
namespace {

const std::string kSamples = std::string(ARCHIVE_FIXTURES) + kSep + "samples";

struct CliRun {
  int status = -1;
  std::vector<std::string> finds;
  std::string out, err;
};

CliRun Scan(std::vector<std::string> args) {
  std::ostringstream out, err;
  args.insert(args.begin(), {"--db", ARCHIVE_SAMPLE_DB});
  CliRun r;
  r.status = RunTarnexScan(args, out, err);
  r.out = out.str();
  r.err = err.str();
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 6 && line.compare(line.size() - 6, 6, " FOUND") == 0) r.finds.push_back(line);
  }
  std::sort(r.finds.begin(), r.finds.end());
  return r;
}

TEST(ArchiveCli, ArchivesOptionLooksInsideArchivesOfFolders) {
  const std::string zip = kSamples + kSep + "games.zip";
  const std::string arj = kSamples + kSep + "downloads.arj";
  const std::vector<std::string> both = {arj + ": Demo.Dropper FOUND",
                                         zip + ": Demo.Backdoor FOUND"};
  CliRun r = Scan({"--archives", kSamples});
  EXPECT_EQ(r.finds, both) << r.out << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Trojans found: 2 (2 find(s))"), std::string::npos) << r.out;

  r = Scan({kSamples});
  EXPECT_TRUE(r.finds.empty()) << r.out;
  EXPECT_EQ(r.status, 0);

  // Files named on the command line are always looked inside.
  r = Scan({"-q", zip, arj, kSamples + kSep + "notes.txt"});
  EXPECT_EQ(r.finds, both) << r.out << r.err;
  EXPECT_EQ(r.status, 1);
}

// An archive the scanner could not look inside is named on standard error and counted; with
// nothing found the scan is not known to be clean (status 2), a find still decides (status 1).
TEST(ArchiveCli, ArchivesNotExaminedAreSaid) {
  const std::string rar = std::string(ARCHIVE_FIXTURES) + kSep + "rar-stored.rar";
  const std::string zip = kSamples + kSep + "games.zip";
  CliRun r = Scan({"--archives", rar});
#ifdef _WIN32
  // The test build puts a unrar.dll beside the tests where it can be built.
  if (std::filesystem::exists(platform::ProgramDirectory() + "unrar.dll")) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Archives not examined: 0\n"), std::string::npos) << r.out;
    return;
  }
  const std::string why = "unrar.dll could not be loaded.";
#else
  const std::string why = "unrar.dll is not available on this system.";
#endif
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tarnexscan: " + rar + ": archive not examined: RAR archives are not unpacked: " +
                       why + "\n");
  EXPECT_NE(r.out.find("Archives not examined: 1\n"), std::string::npos) << r.out;
  r = Scan({"-q", rar, rar, zip});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.finds, std::vector<std::string>{zip + ": Demo.Backdoor FOUND"});
  // Each archive is said, not only the first of its kind.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

TEST(ArchiveCli, UsageNamesTheOption) {
  std::ostringstream out, err;
  EXPECT_EQ(RunTarnexScan({"--bogus"}, out, err), 2);
  EXPECT_NE(err.str().find("--archives"), std::string::npos);
}

}  // namespace
}  // namespace tarnex
