// The file workers on their own: every file pushed is reported once, in the order pushed, with
// the fingerprint one thread alone makes of it, whatever the number of jobs and wherever the scan
// drains (the end of a walk, an archive met on the way), in batches digested by every MD5 unit this
// processor runs. The sanitize build also runs this test under ThreadSanitizer.
#include "file_workers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tarnex {
namespace {

struct Reported {
  std::string path;
  FingerprintResult result;
  platform::ErrorCode error;
  std::string fingerprint;
};

bool operator==(const Reported& a, const Reported& b) {
  return a.path == b.path && a.result == b.result && a.error == b.error &&
         a.fingerprint == b.fingerprint;
}

std::ostream& operator<<(std::ostream& out, const Reported& r) {
  return out << r.path << " result " << static_cast<int>(r.result) << " error " << r.error << " "
             << r.fingerprint;
}

class FileWorkersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("file-workers-test-" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(root_);
    // Sizes around the 10240-byte head, empty files and names that do not exist; more files than
    // the ring has slots, so that it wraps.
    const size_t sizes[] = {0, 1, 2, 15, 16, 17, 4096, 10239, 10240, 10241, 13000};
    for (size_t i = 0; i < 2 * FileWorkers::kSlots + 37; ++i) {
      const std::string path = (root_ / ("f" + std::to_string(i) + ".exe")).string();
      paths_.push_back(path);
      if (i % 13 == 5) continue;  // never written: cannot be opened
      std::string bytes(sizes[i % 11], '\0');
      for (size_t k = 0; k < bytes.size(); k += 2) bytes[k] = static_cast<char>(k * 31 + i);
      std::ofstream(path, std::ios::binary) << bytes;
    }
    // What one thread alone makes of each file.
    Fingerprinter alone;
    for (const std::string& path : paths_) {
      Reported r{path, FingerprintResult::kNoData, 0, ""};
      r.result = alone.Fingerprint(path, &r.error);
      if (r.result == FingerprintResult::kDone)
        r.fingerprint.assign(alone.digestbuf(), kFingerprintLength);
      expected_.push_back(r);
    }
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path root_;
  std::vector<std::string> paths_;
  std::vector<Reported> expected_;
};

TEST_F(FileWorkersTest, EveryFileReportedOnceInPushOrderWithItsOwnFingerprint) {
  std::set<FingerprintResult> kinds;
  for (const Reported& r : expected_) kinds.insert(r.result);
  ASSERT_EQ(kinds.size(), 3u);  // the tree has files of every outcome

  struct Case {
    int jobs;
    size_t drain_every;  // a Drain after every this many pushes (0: at the end only)
    Md5Unit unit;
  };
  const Md5Unit best = FileWorkers::DefaultUnit();
  const Case cases[] = {{1, 0, best},
                        {2, 0, best},
                        {4, 0, best},
                        {2, 1, best},
                        {2, 7, best},
                        {3, 100, best},
                        {8, 0, best},
                        {1, 0, Md5Unit::kScalar},
                        {2, 0, Md5Unit::kScalar},
                        {1, 5, Md5Unit::kSse2},
                        {2, 0, Md5Unit::kSse2},
                        {2, 3, Md5Unit::kAvx2},
                        {2, 0, Md5Unit::kAvx512}};
  for (const Case& c : cases) {
    if (!Md5UnitUsable(c.unit, true)) continue;
    std::vector<Reported> got;
    size_t pushed = 0;
    bool drained_short = true;  // after each Drain, everything pushed was reported
    {
      FileWorkers workers(
          c.jobs,
          [&got](const std::string& path, FingerprintResult result, platform::ErrorCode error,
                 const char* fingerprint) {
            got.push_back({path, result, error,
                           result == FingerprintResult::kDone
                               ? std::string(fingerprint, kFingerprintLength)
                               : std::string()});
          },
          c.unit);
      EXPECT_EQ(workers.threads(), c.jobs - 1);
      for (const std::string& path : paths_) {
        workers.Push(path);
        ++pushed;
        if (c.drain_every > 0 && pushed % c.drain_every == 0) {
          workers.Drain();
          drained_short = drained_short && got.size() == pushed;
        }
      }
      workers.Drain();
      EXPECT_EQ(got.size(), pushed);
    }
    EXPECT_TRUE(drained_short) << c.jobs << " jobs, drain every " << c.drain_every << ", "
                               << Md5UnitName(c.unit);
    EXPECT_EQ(got, expected_) << c.jobs << " jobs, drain every " << c.drain_every << ", "
                               << Md5UnitName(c.unit);
  }
}

// The workers open and close their files where the system keeps them for their own thread: files
// the scan's thread holds while the workers run and end stay open and readable.
TEST_F(FileWorkersTest, ScanThreadsFilesOutliveTheWorkers) {
  std::vector<platform::SharedReadFile> held;
  {
    FileWorkers workers(3, [](const std::string&, FingerprintResult, platform::ErrorCode,
                              const char*) {});
    for (const std::string& path : paths_) workers.Push(path);
    workers.Drain();
    // Opened last, so they take the lowest numbers free, as the workers' files did.
    for (const Reported& r : expected_) {
      if (r.result != FingerprintResult::kDone || held.size() == 8) continue;
      platform::ErrorCode error = 0;
      held.push_back(platform::SharedReadFile::Open(r.path, &error));
      ASSERT_TRUE(held.back().is_open()) << r.path << " error " << error;
    }
  }
  for (size_t i = 0; i < held.size(); ++i) {
    char byte = 0;
    EXPECT_EQ(held[i].ReadAt(0, &byte, 1), 1u) << "file " << i;
  }
}

}  // namespace
}  // namespace tarnex
