// The ZIP writer against Info-ZIP unzip and 7z: plain and password-protected archives, names
// without folders, missing files and folders left out, unreadable files reported, names outside
// ASCII, files past 2 GB in bounded memory, what needs ZIP64 refused, replacing an earlier
// archive, failures.
#include "zip_writer.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "gtest/gtest.h"
#include "native_tools.h"

#if defined(__SANITIZE_ADDRESS__)
#define SUPPORT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUPPORT_TEST_ASAN 1
#endif
#endif
#ifdef SUPPORT_TEST_ASAN
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace support {
namespace {

using namespace support::testing;

class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Shell("mkdir -p '" + dir_.Path("sub") + "' '" + dir_.Path("folder") + "'");
    files_ = {
        {"logfile.txt", TextOf(300000, "session")},
        {"noise.bin", NoiseOf(70000, 7)},
        {"empty.log", ""},
        {"one.dat", "x"},
    };
    for (auto& [name, bytes] : files_) WriteBytes(dir_.Path(name), bytes);
    WriteBytes(dir_.Path("sub/logfile.txt"), TextOf(1000, "other"));
  }

  std::vector<std::string> Members(const std::string& zip) {
    return Lines(Output("unzip -Z1 '" + zip + "'"));
  }

  // Unpacks with unzip (-P when a password is given) and compares each member with its source.
  void ExpectUnpacksTo(const std::string& zip, const std::string& password,
                       const std::map<std::string, std::string>& want) {
    std::string out = dir_.Path("out");
    Shell("rm -rf '" + out + "'");
    std::string pw = password.empty() ? "" : " -P '" + password + "'";
    ASSERT_EQ(Shell("unzip -o" + pw + " '" + zip + "' -d '" + out + "'"), 0) << zip;
    for (auto& [name, bytes] : want)
      EXPECT_TRUE(ReadBytes(out + "/" + name) == bytes) << name << " differs after unzip";
    EXPECT_EQ(Shell("7z t " + (password.empty() ? std::string() : "'-p" + password + "' ") + "'" +
                    zip + "'"),
              0)
        << "7z does not accept " << zip;
  }

  ScratchDir dir_;
  std::map<std::string, std::string> files_;
};

TEST_F(ZipWriterTest, PlainArchiveOfLogsOpensInUnzipAnd7z) {
  TZip zip;
  zip.SetArchiveFile(dir_.Path("logs.zip"));
  for (const char* f : {"logfile.txt", "missing.log", "noise.bin", "empty.log", "one.dat"})
    zip.FileSpec().push_back(dir_.Path(f));
  ASSERT_TRUE(zip.Compress().ok());
  EXPECT_EQ(zip.skipped(), std::vector<std::string>{dir_.Path("missing.log")});
  EXPECT_EQ(Members(dir_.Path("logs.zip")),
            (std::vector<std::string>{"logfile.txt", "noise.bin", "empty.log", "one.dat"}));
  EXPECT_EQ(Shell("unzip -tq '" + dir_.Path("logs.zip") + "'"), 0);
  ExpectUnpacksTo(dir_.Path("logs.zip"), "", files_);
  // Deflated at the strongest level: zipinfo shows "defX", and the text shrank a lot (the noise
  // cannot).
  std::string info = Output("zipinfo '" + dir_.Path("logs.zip") + "' logfile.txt");
  EXPECT_NE(info.find("defX"), std::string::npos) << info;
  EXPECT_LT(ReadBytes(dir_.Path("logs.zip")).size(), 70000u + 300000u / 10);
  EXPECT_FALSE(std::ifstream(dir_.Path("logs.zip.tmp")).good()) << "work file left behind";
}

TEST_F(ZipWriterTest, PasswordArchiveOpensOnlyWithThePassword) {
  TZip zip;
  zip.SetArchiveFile(dir_.Path("suspect_64.zip"));
  zip.SetPassword("QUARZOLT");
  for (const char* f : {"logfile.txt", "noise.bin", "empty.log", "one.dat"})
    zip.FileSpec().push_back(dir_.Path(f));
  ASSERT_TRUE(zip.Compress().ok());
  std::string z = dir_.Path("suspect_64.zip");
  ExpectUnpacksTo(z, "QUARZOLT", files_);
  EXPECT_NE(Shell("unzip -t '" + z + "'"), 0) << "opened without the password";
  EXPECT_NE(Shell("unzip -t -P QUARZOLU '" + z + "'"), 0) << "opened with a wrong password";
  EXPECT_NE(Shell("7z t -pWRONG '" + z + "'"), 0);
  std::string info = Output("zipinfo -v '" + z + "'");
  size_t at = info.find("file security status:");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_EQ(info.substr(at, info.find('\n', at) - at).find("not encrypted"), std::string::npos);
  EXPECT_NE(info.substr(at, info.find('\n', at) - at).find("encrypted"), std::string::npos);
}

TEST_F(ZipWriterTest, NamesWithoutFoldersAndNoRecursion) {
  TZip zip;
  zip.SetArchiveFile(dir_.Path("names.zip"));
  // The folder is not entered; the same file twice is stored once; another file of the same name
  // is kept beside the first.
  zip.FileSpec() = {dir_.Path("logfile.txt"), dir_.Path("folder"), dir_.Path("sub/logfile.txt"),
                    dir_.Path("logfile.txt"), dir_.Path("sub/../one.dat")};
  ASSERT_TRUE(zip.Compress().ok());
  EXPECT_EQ(Members(dir_.Path("names.zip")),
            (std::vector<std::string>{"logfile.txt", "logfile (2).txt", "one.dat"}));
  EXPECT_EQ(zip.skipped(), std::vector<std::string>{dir_.Path("folder")});
  ExpectUnpacksTo(dir_.Path("names.zip"), "",
                  {{"logfile.txt", files_["logfile.txt"]},
                   {"logfile (2).txt", TextOf(1000, "other")},
                   {"one.dat", "x"}});
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"C:\\Program Files\\Tarnex\\logs.zip", "logs.zip"},
               {"C:vexor.log", "vexor.log"},
               {"a/b\\c.txt", "c.txt"},
               {"plain", "plain"},
               {"C:\\dir\\", ""}};
  for (const Case& c : cases) EXPECT_EQ(ZipMemberName(c.path), c.name) << c.path;
}

TEST_F(ZipWriterTest, ReplacesAnEarlierArchiveAndWritesAnEmptyOneWhenNothingExists) {
  std::string z = dir_.Path("logs.zip");
  TZip zip;
  zip.SetArchiveFile(z);
  zip.FileSpec() = {dir_.Path("noise.bin")};
  ASSERT_TRUE(zip.Compress().ok());
  zip.FileSpec() = {dir_.Path("one.dat")};
  ASSERT_TRUE(zip.Compress().ok());
  EXPECT_EQ(Members(z), std::vector<std::string>{"one.dat"});

  zip.FileSpec() = {dir_.Path("gone1.log"), dir_.Path("gone2.log")};
  ASSERT_TRUE(zip.Compress().ok());
  std::string bytes = ReadBytes(z);
  ASSERT_EQ(bytes.size(), 22u) << "an empty archive is its end record alone";
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x05\x06", 4));
  EXPECT_EQ(Shell("7z t '" + z + "'"), 0);
}

TEST_F(ZipWriterTest, FailuresLeaveNoArchive) {
  TZip zip;
  zip.FileSpec() = {dir_.Path("one.dat")};
  EXPECT_EQ(zip.Compress().status, TZipStatus::kNoArchiveName);
  zip.SetArchiveFile(dir_.Path("no/such/folder/logs.zip"));
  TZipResult r = zip.Compress();
  EXPECT_EQ(r.status, TZipStatus::kCannotCreate);
  EXPECT_EQ(r.detail, dir_.Path("no/such/folder/logs.zip"));

  // A cancel asked while compressing stops it and removes the work file.
  zip.SetArchiveFile(dir_.Path("cancelled.zip"));
  zip.FileSpec() = {dir_.Path("logfile.txt"), dir_.Path("noise.bin")};
  // Cancelled in the middle of the first file's data, after some progress was seen.
  uint64_t last_done = 0, last_total = 0;
  zip.SetProgress([&](uint64_t done, uint64_t total) {
    last_done = done;
    last_total = total;
    if (done > 0) zip.Cancel();
  });
  EXPECT_EQ(zip.Compress().status, TZipStatus::kCancelled);
  EXPECT_EQ(last_done, 65536u);
  EXPECT_EQ(last_total, files_["logfile.txt"].size() + files_["noise.bin"].size());
  EXPECT_FALSE(std::ifstream(dir_.Path("cancelled.zip")).good());
  EXPECT_FALSE(std::ifstream(dir_.Path("cancelled.zip.tmp")).good());
  EXPECT_EQ(ZipFailureText({TZipStatus::kCancelled, ""}), "");
}

// A file that is there but cannot be opened (here a socket; on Windows a file another program
// holds open) is reported apart from missing ones and is not in the archive.
TEST_F(ZipWriterTest, UnreadableFilesAreReportedAndLeftOut) {
  std::string sock_path = dir_.Path("held.sock");
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  TZip zip;
  zip.SetArchiveFile(dir_.Path("some.zip"));
  zip.FileSpec() = {dir_.Path("one.dat"), sock_path, dir_.Path("gone.log")};
  ASSERT_TRUE(zip.Compress().ok());
  close(fd);
  EXPECT_EQ(zip.unreadable(), std::vector<std::string>{sock_path});
  EXPECT_EQ(zip.skipped(), std::vector<std::string>{dir_.Path("gone.log")});
  EXPECT_EQ(zip.stored(), std::vector<std::string>{"one.dat"});
  EXPECT_EQ(Members(dir_.Path("some.zip")), std::vector<std::string>{"one.dat"});
}

// Names in the ANSI code page carry their UTF-8 form too, so that unzip and 7z show them right.
TEST_F(ZipWriterTest, NamesOutsideAsciiCarryTheUnicodePath) {
  const std::string ansi = "R\xE9sum\xE9 \x80 na\xEFve.txt";  // windows-1252
  const std::string utf8 = "R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC na\xC3\xAFve.txt";
  WriteBytes(dir_.Path(ansi), "bonjour");
  for (const char* password : {"", "QUARZOLT"}) {
    SCOPED_TRACE(password);
    std::string z = dir_.Path("names.zip");
    TZip zip;
    zip.SetArchiveFile(z);
    zip.SetPassword(password);
    zip.FileSpec() = {dir_.Path(ansi), dir_.Path("one.dat")};
    ASSERT_TRUE(zip.Compress().ok());
    EXPECT_EQ(Lines(Output("LC_ALL=C.UTF-8 unzip -Z1 '" + z + "'")),
              (std::vector<std::string>{utf8, "one.dat"}));
    std::string seven = Output("LC_ALL=C.UTF-8 7z l -slt -p'" + std::string(password) + "' '" +
                               z + "'");
    EXPECT_NE(seven.find("Path = " + utf8 + "\n"), std::string::npos) << seven;
    std::string out = dir_.Path("uout");
    Shell("rm -rf '" + out + "'");
    std::string pw = *password ? std::string(" -P ") + password : "";
    ASSERT_EQ(Shell("LC_ALL=C.UTF-8 unzip" + pw + " '" + z + "' -d '" + out + "'"), 0);
    EXPECT_EQ(ReadBytes(out + "/" + utf8), "bonjour");
  }
}

// A file past 2 GB goes in with the memory of a small one (checked under an address-space
// limit in a child process); a file that needs ZIP64 is refused with a message.
TEST_F(ZipWriterTest, LargeFilesStreamAndZip64IsRefused) {
  const uint64_t kBig = (uint64_t(1) << 31) + 12345;  // past 2 GB, past a signed 32-bit offset
  std::string big = dir_.Path("big.bin"), z = dir_.Path("big.zip");
  ASSERT_EQ(Shell("truncate -s " + std::to_string(kBig) + " '" + big + "'"), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The sanitizer's shadow memory needs the address space: no limit there.
    constexpr bool kLimit = !kAddressSanitizer;
    if (kLimit) {
      // What the process holds now, plus 64 MB: far less than the file.
      rlimit lim{};
      std::string vm = ReadBytes("/proc/self/statm");
      uint64_t pages = std::stoull(vm);
      lim.rlim_cur = lim.rlim_max = rlim_t(pages * uint64_t(sysconf(_SC_PAGESIZE)) + (64u << 20));
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
    }
    TZip zip;
    zip.SetArchiveFile(z);
    zip.FileSpec() = {big, dir_.Path("one.dat")};
    _exit(zip.Compress().ok() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the writer died (signal " << WTERMSIG(status) << ")";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string listing = Output("unzip -Zl '" + z + "'");
  EXPECT_NE(listing.find(std::to_string(kBig)), std::string::npos) << listing;
  EXPECT_EQ(Shell("7z t '" + z + "'"), 0);
  Shell("rm -f '" + big + "'");

  // 4 GB and more: refused before anything is written, with the file named.
  std::string huge = dir_.Path("huge.bin");
  ASSERT_EQ(Shell("truncate -s 4294967296 '" + huge + "'"), 0);
  TZip zip;
  zip.SetArchiveFile(dir_.Path("huge.zip"));
  zip.FileSpec() = {dir_.Path("one.dat"), huge};
  TZipResult r = zip.Compress();
  EXPECT_EQ(r.status, TZipStatus::kTooLarge);
  EXPECT_EQ(r.detail, huge);
  EXPECT_NE(ZipFailureText(r).find("4 GB"), std::string::npos) << ZipFailureText(r);
  EXPECT_FALSE(std::ifstream(dir_.Path("huge.zip")).good());
  EXPECT_FALSE(std::ifstream(dir_.Path("huge.zip.tmp")).good());
}

// The encryption header takes its eleven random bytes from the source given; two archives of
// the same files with different random bytes differ, and both open.
TEST_F(ZipWriterTest, RandomHeaderBytesComeFromTheSource) {
  std::string a = dir_.Path("a.zip"), b = dir_.Path("b.zip");
  for (auto [path, value] : {std::pair{a, 1}, std::pair{b, 2}}) {
    TZip zip;
    zip.SetArchiveFile(path);
    zip.SetPassword("QUARZOLT");
    uint8_t v = uint8_t(value);
    zip.SetRandom([v] { return v; });
    zip.FileSpec() = {dir_.Path("one.dat")};
    ASSERT_TRUE(zip.Compress().ok());
    ExpectUnpacksTo(path, "QUARZOLT", {{"one.dat", "x"}});
  }
  EXPECT_NE(ReadBytes(a), ReadBytes(b));
}

}  // namespace
}  // namespace support
