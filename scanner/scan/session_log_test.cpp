/*
 * Checks the session log's writing and trimming, and the saving of the problem log, on real files
 * in a test directory. The writing tests read the file back and match its lines by pattern, since
 * the time stamps vary. The trimming tests write a log of known size, trim it and compare the
 * whole file, in one test also the progress calls. Failure cases use a folder that does not exist
 * or a directory standing where a file is to be made.
 */
#include "scan/session_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "scan/problem_log.h"
#include "scan/scan_test_files.h"

namespace tarnex {
namespace {

// googletest builds a new fixture object for each test, so `dir_` is not shared between them.
class SessionLogTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(SessionLogTest, WriteLogAppendsTimeStampedLines) {
  SessionLog log;
  log.filename = dir_.Path("logfile.txt");
  log.WriteLog("*** Begin Session ***");
  log.WriteLog("Scanning Drive C");
  const std::string text = dir_.Read(log.filename);
  // Wants a bracket with two parts around a space, then the message as group 1, then CR LF. The
  // stamp's own format is left open.
  const std::regex line(R"(\[[^\]\r\n]+ [^\]\r\n]+\] ([^\r\n]*)\r\n)");
  std::vector<std::string> messages;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    EXPECT_EQ(it->position(),
              static_cast<long>(text.size() - it->suffix().length() - it->length()));
    messages.push_back((*it)[1]);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"*** Begin Session ***", "Scanning Drive C"}))
      << text;
  // The iterator skips over text that does not match, so the message list alone would not reveal
  // stray bytes. Joining the matches gives back the file only if they cover it without gaps.
  std::string rebuilt;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    rebuilt += it->str();
  EXPECT_EQ(rebuilt, text);  // nothing between or after the lines
}

TEST_F(SessionLogTest, WriteLogOffOrFailingIsSilent) {
  SessionLog off;
  off.enabled = false;
  off.filename = dir_.Path("off.txt");
  off.WriteLog("lost");
  // The switch is tested before the file is opened, so not even an empty log appears.
  EXPECT_FALSE(std::filesystem::exists(off.filename));

  SessionLog bad;
  // Opening for append creates a missing file but not missing folders, so the open fails and the
  // line is dropped.
  bad.filename = dir_.Path("no/such/folder/log.txt");
  bad.WriteLog("lost too");  // must neither throw nor create anything
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("no")));
}

class RecordingProgress : public TrimProgress {
 public:
  void SetMax(long max) override { this->max = max; }
  void Step(long by) override { steps.push_back(by); }
  // The maximum reported is an absolute value, so -1 can only mean that SetMax was not called.
  long max = -1;
  std::vector<long> steps;
};

// K = 1 gives a limit of 1024 characters; line breaks are not counted.
TEST_F(SessionLogTest, TrimDeletesOldestLinesUntilBelowLimit) {
  // a, b and c add up to 1024, exactly the limit, which is already trimmed; with d in place of c
  // the total is 1023 and every line stays. The file is written back even then: its LF breaks
  // become CR LF and the last line gains one. In the CR case the total is 1048, so the maximum is
  // 24 while the single step is 500: a step may exceed the maximum.
  const std::string a(500, 'a'), b(500, 'b'), c(24, 'c'), d(23, 'd');
  const struct {
    const char* what;
    std::string before;
    std::string after;
    long max;
    std::vector<long> steps;
  } cases[] = {
      {"exactly the limit",
       a + "\r\n" + b + "\r\n" + c + "\r\n",
       b + "\r\n" + c + "\r\n",
       0,
       {500}},
      {"one below is rewritten only",
       a + "\n" + b + "\n" + d,
       a + "\r\n" + b + "\r\n" + d + "\r\n",
       1,
       {}},
      {"one long line becomes empty", std::string(5000, 'x') + "\r\n", "", 5000 - 1024, {5000}},
      {"CR breaks count as breaks",
       a + "\r" + b + "\r" + c + "\r" + c,
       b + "\r\n" + c + "\r\n" + c + "\r\n",
       24,
       {500}},
  };
  for (const auto& t : cases) {
    const std::string path = dir_.Write("log.txt", t.before);
    RecordingProgress progress;
    EXPECT_TRUE(TrimSessionLog(path, true, 1, &progress)) << t.what;
    EXPECT_EQ(dir_.Read(path), t.after) << t.what;
    EXPECT_EQ(progress.max, t.max) << t.what;
    // One step per deleted line, with its length excluding the break.
    EXPECT_EQ(progress.steps, t.steps) << t.what;
  }
}

TEST_F(SessionLogTest, TrimAtDefaultLimit) {
  // 100 lines of 1024 characters: 102400 characters, so the first line goes.
  std::string big;
  // 1023 letters and "#" make 1024 counted characters, but 1026 bytes in the file with CR LF. The
  // letter changes from line to line, so deleting the wrong one would show.
  for (int i = 0; i < 100; ++i) big += std::string(1023, 'a' + i % 26) + "#\r\n";
  const std::string path = dir_.Write("log.txt", big);
  EXPECT_TRUE(TrimSessionLog(path, true, 100));
  EXPECT_EQ(dir_.Read(path), big.substr(1026));

  // One character less puts the total just below 100 * 1024, so no line goes.
  const std::string below = big.substr(1);  // 102399 characters: unchanged
  dir_.Write("log.txt", below);
  EXPECT_TRUE(TrimSessionLog(path, true, 100));
  EXPECT_EQ(dir_.Read(path), below);
}

TEST_F(SessionLogTest, TrimReplacesTheLogWholeAndFallsBackToRewriting) {
  std::string big;
  // 1800 characters: dropping one line leaves 1200, still at or above 1024, so a second goes and
  // 600 remain.
  for (int i = 0; i < 3; ++i) big += std::string(600, 'a' + i) + "\r\n";
  const std::string path = dir_.Write("log.txt", big);
  EXPECT_TRUE(TrimSessionLog(path, true, 1));
  EXPECT_EQ(dir_.Read(path), big.substr(602 * 2));
  // The side file has been renamed over the log, so nothing is left under its name.
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  // When the side file cannot be made the log is rewritten where it stands.
  dir_.Write("log.txt", big);
  // A directory of that name makes opening the side file for writing fail, which leads to the
  // direct rewrite.
  std::filesystem::create_directory(path + ".new");
  EXPECT_TRUE(TrimSessionLog(path, true, 1));
  EXPECT_EQ(dir_.Read(path), big.substr(602 * 2));
}

TEST_F(SessionLogTest, TrimSkipsWhenOffOrMissing) {
  const std::string long_line = std::string(5000, 'x') + "\r\n";
  const std::string path = dir_.Write("log.txt", long_line);
  // Trimming switched off counts as success and leaves the file unread.
  EXPECT_TRUE(TrimSessionLog(path, false, 1));
  EXPECT_EQ(dir_.Read(path), long_line);

  const std::string missing = dir_.Path("missing.txt");
  // A missing log is also a success, and trimming must not create one.
  EXPECT_TRUE(TrimSessionLog(missing, true, 1));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SessionLogTest, ProblemLogReplacesFileWithCrLfLines) {
  ProblemList problems;
  problems.AddProblem({"C:\\x\\a.exe"}, "Could not scan this file.  Error Code = 5",
                      "Inspect the file manually or ask for help.");
  problems.AddProblem({"Some Trojan", "HKLM\\Software\\Run"}, "Could not delete the value.",
                      "Remove it by hand.");
  EXPECT_TRUE(problems.flag);
  const std::string path = dir_.Write("problems.log", "an older, longer problem log\r\n\r\n\r\n");
  EXPECT_TRUE(SaveProblemLog(problems, path));
  // Comparing the whole file shows that nothing of the older text remains, and that an entry can
  // have several lines before its PROBLEM line and ends with an empty one.
  EXPECT_EQ(dir_.Read(path),
            "C:\\x\\a.exe\r\n"
            "PROBLEM: Could not scan this file.  Error Code = 5\r\n"
            "SOLUTION: Inspect the file manually or ask for help.\r\n"
            "\r\n"
            "Some Trojan\r\n"
            "HKLM\\Software\\Run\r\n"
            "PROBLEM: Could not delete the value.\r\n"
            "SOLUTION: Remove it by hand.\r\n"
            "\r\n");
  // Unlike a session log line, which is dropped silently, a problem log that cannot be saved is
  // reported to the caller.
  EXPECT_FALSE(SaveProblemLog(problems, dir_.Path("no/such/problems.log")));
}

}  // namespace
}  // namespace tarnex
