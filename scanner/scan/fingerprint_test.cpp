#include "scan/fingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "scan/md5.h"
#include "scan/problem_log.h"
#include "scan/scan_test_files.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace tarnex {
namespace {

class FingerprintTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }
  std::string Fp(const std::string& path) {
    std::string text = "sentinel";
    if (!fp_.FileFingerprint(path, text, &problems_)) return "<none:" + text + ">";
    EXPECT_STREQ(fp_.digestbuf(), text.c_str());
    return text;
  }

  TempDir dir_;
  Fingerprinter fp_;
  ProblemList problems_;
};

std::string Md5Upper(const std::string& s) {
  uint8_t d[Md5::kDigestSize];
  Md5::Digest(s.data(), s.size(), d);
  char out[33];
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%.2X", d[i]);
  return out;
}

TEST_F(FingerprintTest, ThreeBytesAbc) {
  EXPECT_EQ(Fp(Write("abc.bin", "abc")), "AB7E39CF071E7EB3C54BBD95DF8EE9FE");
}

// The digest input is the head with zeros turned into "." plus one more ".".
TEST_F(FingerprintTest, NormalisationRule) {
  const std::string head(10240, 'x');
  const struct {
    std::string content;
    std::string digested;
  } cases[] = {
      {std::string(1, '\0'), ".."},
      {std::string("a\0b\0\0", 5), "a.b..."},
      {"plain", "plain."},
      {head, head + "."},
      {head + "tail that is never read", head + "."},
      {head + std::string(5000, '\0'), head + "."},
  };
  int i = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(Fp(Write("f" + std::to_string(i++), c.content)), Md5Upper(c.digested))
        << "content size " << c.content.size();
    EXPECT_EQ(FingerprintOfBytes(c.content.data(), c.content.size()), Md5Upper(c.digested));
  }
}

// The zero-byte pass works on 16 and 8 bytes at a time: zeros and high-bit bytes at every offset
// of those blocks and every length around them give the byte-by-byte result.
TEST_F(FingerprintTest, NormalisationAtEveryOffsetAndLength) {
  std::vector<size_t> sizes;
  for (size_t n = 1; n <= 49; ++n) sizes.push_back(n);
  for (size_t n = 10220; n <= 10241; ++n) sizes.push_back(n);
  for (size_t size : sizes) {
    std::string content(size, '\0');
    for (size_t k = 0; k < size; ++k) {
      if ((k * 7 + size) % 3 != 0) content[k] = static_cast<char>(0x80 | (k * 13 + size));
    }
    std::string digested = content.substr(0, 10240);
    for (char& c : digested) {
      if (c == '\0') c = '.';
    }
    EXPECT_EQ(FingerprintOfBytes(content.data(), content.size()), Md5Upper(digested + "."))
        << "size " << size;
  }
}

TEST_F(FingerprintTest, EquivalentFilesShareFingerprints) {
  std::string zeros = "MZ" + std::string(100, '\0') + "PE";
  std::string dots = "MZ" + std::string(100, '.') + "PE";
  EXPECT_EQ(Fp(Write("zeros", zeros)), Fp(Write("dots", dots)));

  std::string head(10240, 'q');
  head[17] = '\0';
  EXPECT_EQ(Fp(Write("exact", head)), Fp(Write("plus1", head + "Z")));
  EXPECT_NE(Fp(Write("short", head.substr(0, 10239))), Fp(Write("exact2", head)));
}

// An empty file has no fingerprint and no problem; a file that cannot be opened has no
// fingerprint and leaves one problem block with the system's error code.
TEST_F(FingerprintTest, FailuresAndProblemReport) {
  const std::string empty = Write("empty.exe", "");
  EXPECT_EQ(Fp(Write("trojan.exe", "abc")), "AB7E39CF071E7EB3C54BBD95DF8EE9FE");
  EXPECT_EQ(Fp(empty), "<none:sentinel>");
  EXPECT_FALSE(problems_.flag);
  EXPECT_TRUE(problems_.lines.empty());

  const std::string missing = dir_.Path("no such file.exe");
  EXPECT_EQ(Fp(missing), "<none:sentinel>");
  EXPECT_TRUE(problems_.flag);
  ASSERT_EQ(problems_.lines.size(), 4u);
  EXPECT_EQ(problems_.lines[0], missing);
  EXPECT_EQ(problems_.lines[1], "PROBLEM: Could not scan this file.  Error Code = " +
                                    std::to_string(kFileNotFoundCode));
  EXPECT_EQ(problems_.lines[2], "SOLUTION: Inspect the file manually or ask for help.");
  EXPECT_EQ(problems_.lines[3], "");

  // A folder opens on some systems but cannot be read: no fingerprint.
  std::string text;
  EXPECT_FALSE(FileFingerprint(dir_.Mkdir("folder"), text));
}

// A batch gives each file what Fingerprint gives it alone, in every digest unit this processor
// runs: files of every outcome and of head lengths that end the lanes at different blocks, mixed
// in one batch; then a smaller batch in the same object, whose results are its own files' alone.
TEST_F(FingerprintTest, BatchGivesEachFileItsOwnResult) {
  const size_t sizes[] = {0, 1, 55, 63, 64, 119, 4096, 10239, 10240, 10241, 30000, 2, 700, 9000};
  std::vector<std::string> paths;
  for (size_t i = 0; i + 2 < FingerprintBatch::kMaxFiles; ++i) {
    std::string content(sizes[i % (sizeof sizes / sizeof sizes[0])], '\0');
    for (size_t k = 0; k < content.size(); k += 3) content[k] = static_cast<char>(k * 7 + i);
    paths.push_back(Write("b" + std::to_string(i), content));
  }
  paths.insert(paths.begin() + 5, dir_.Path("missing.exe"));
  paths.push_back(dir_.Mkdir("a folder"));
  ASSERT_EQ(paths.size(), FingerprintBatch::kMaxFiles);

  struct Alone {
    FingerprintResult result;
    platform::ErrorCode error;
    std::string text;
  };
  std::vector<Alone> alone;
  for (const std::string& path : paths) {
    Alone a{FingerprintResult::kNoData, 0, ""};
    a.result = fp_.Fingerprint(path, &a.error);
    if (a.result == FingerprintResult::kDone) a.text = fp_.digestbuf();
    alone.push_back(a);
  }
  EXPECT_EQ(alone[5].result, FingerprintResult::kOpenFailed);
  EXPECT_EQ(alone[0].result, FingerprintResult::kNoData);

  for (Md5Unit unit : {Md5Unit::kScalar, Md5Unit::kSse2, Md5Unit::kAvx2, Md5Unit::kAvx512}) {
    if (!Md5UnitUsable(unit, true)) continue;
    auto batch = std::make_unique<FingerprintBatch>(unit);
    for (size_t count : {paths.size(), size_t{3}}) {
      const size_t first = paths.size() - count;  // the smaller batch: the last three files
      const std::string* ptrs[FingerprintBatch::kMaxFiles];
      for (size_t k = 0; k < count; ++k) ptrs[k] = &paths[first + k];
      batch->Run(ptrs, count);
      for (size_t k = 0; k < count; ++k) {
        const Alone& a = alone[first + k];
        const std::string what = std::string(Md5UnitName(unit)) + " " + paths[first + k];
        EXPECT_EQ(batch->result(k), a.result) << what;
        EXPECT_EQ(batch->error(k), a.error) << what;
        if (a.result == FingerprintResult::kDone) {
          EXPECT_EQ(batch->digestbuf(k), a.text) << what;
        }
      }
    }
  }
}

// A batch opens the files of one folder through that folder, looked up once: whatever the folders
// of its paths, each file still gets what it gets opened by its whole path, error code and all.
TEST_F(FingerprintTest, BatchAcrossFoldersGivesWhatOpeningByPathGives) {
  std::vector<std::string> paths = {
      Write("a/one.exe", "first"),
      Write("a/two.exe", std::string(10241, 'x')),
      Write("b/one.exe", "other folder, same name"),
      Write("a/three.exe", "back in the first folder"),
      dir_.Path("a/missing.exe"),
      dir_.Path("gone/one.exe"),  // a folder that is not there
      Write("c/d/deep.exe", std::string(300, '\0')),
      Write("c/short.exe", "a folder whose name is the start of the one before"),
      Write("plain.bin", "a file") + kSep + "inside.exe",  // a file where a folder should be
      Write("e/tiny.exe", "."),
      dir_.Mkdir("e/sub"),
  };
#ifndef _WIN32
  // A name in a folder the system lets us look up but not pass through (unless we run with the
  // right to pass anyway) fails as its whole path does.
  const std::string barred = dir_.Mkdir("barred");
  paths.push_back(Write("barred/locked.exe", "locked"));
  // A path beyond the system's limit is refused whole, although its folder is within it and a
  // name relative to the folder would not be.
  std::string deep = "f";
  while (dir_.Path(deep).size() < 3900) deep += "/" + std::string(190, 'n');
  dir_.Mkdir(deep);
  paths.push_back(dir_.Path(deep + "/" + std::string(250, 'z') + ".exe"));
  // A link to a file counts as that file; a link to nothing, or to itself, fails as it does
  // opened by its whole path.
  const std::string link = dir_.Path("a/link.exe");
  std::filesystem::create_symlink(paths[0], link);
  paths.push_back(link);
  const std::string dangling = dir_.Path("a/dangling.exe");
  std::filesystem::create_symlink(dir_.Path("a/nothing.exe"), dangling);
  paths.push_back(dangling);
  const std::string loop = dir_.Path("a/loop.exe");
  std::filesystem::create_symlink(loop, loop);
  paths.push_back(loop);
#endif
  ASSERT_LE(paths.size(), FingerprintBatch::kMaxFiles);
#ifndef _WIN32
  std::filesystem::permissions(barred, std::filesystem::perms::owner_read);
#endif

  auto batch = std::make_unique<FingerprintBatch>(Md5BestUnit(true));
  std::vector<const std::string*> ptrs;
  for (const std::string& path : paths) ptrs.push_back(&path);
#ifndef _WIN32
  // Files read are closed a few at a time: with descriptors for only three more files, the batch
  // still opens every one, and once it lets go nothing it opened is left open.
  const auto open_descriptors = [] {
    std::vector<int> fds;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
      fds.push_back(std::stoi(e.path().filename().string()));
    return fds;
  };
  std::vector<int> before = open_descriptors();
  std::sort(before.begin(), before.end());
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit few = limit;
  // New descriptors take the lowest free numbers, and none at or above the limit.
  int free_numbers = 0, fd = 0;
  for (; free_numbers < 3; ++fd) {
    if (!std::binary_search(before.begin(), before.end(), fd)) ++free_numbers;
  }
  few.rlim_cur = static_cast<rlim_t>(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
  batch->Run(ptrs.data(), ptrs.size());
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  batch->Release();
  EXPECT_EQ(open_descriptors().size(), before.size());
#else
  batch->Run(ptrs.data(), ptrs.size());
#endif
  size_t opened = 0;
  for (size_t k = 0; k < paths.size(); ++k) {
    platform::ErrorCode error = 0;
    const FingerprintResult alone = fp_.Fingerprint(paths[k], &error);
    EXPECT_EQ(batch->result(k), alone) << paths[k];
    EXPECT_EQ(batch->error(k), error) << paths[k];
    if (alone == FingerprintResult::kDone) {
      ++opened;
      EXPECT_STREQ(batch->digestbuf(k), fp_.digestbuf()) << paths[k];
    }
  }
  // The table reaches both outcomes (a fault that fails every file would not pass unseen).
  EXPECT_GE(opened, 7u);
  EXPECT_EQ(batch->error(4), kFileNotFoundCode);
  EXPECT_EQ(batch->result(5), FingerprintResult::kOpenFailed);
#ifndef _WIN32
  std::filesystem::permissions(barred, std::filesystem::perms::owner_all);
#endif
}

}  // namespace
}  // namespace tarnex
