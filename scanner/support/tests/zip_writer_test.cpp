// The ZIP writer against Info-ZIP unzip and 7z: plain and password-protected archives, names
// without folders, missing files and folders left out, replacing an earlier archive, failures.
#include "zip_writer.h"

#include "gtest/gtest.h"
#include "native_tools.h"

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
  zip.SetProgress([&] { zip.Cancel(); });
  EXPECT_EQ(zip.Compress().status, TZipStatus::kCancelled);
  EXPECT_FALSE(std::ifstream(dir_.Path("cancelled.zip")).good());
  EXPECT_FALSE(std::ifstream(dir_.Path("cancelled.zip.tmp")).good());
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
