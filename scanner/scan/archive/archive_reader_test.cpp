#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scan/archive/archive_reader.h"
#include "scan/archive/archive_test_util.h"
#include "scan/archive/member_names.h"

namespace tarnex {
namespace archive {
namespace {

const std::vector<std::string> kAll = {"*.*"};
const std::vector<std::string> kOriginals = {"alpha.exe", "beta.dll", "gamma.txt",
                                             "readme.txt", "big.bin", "empty.exe"};

TEST(ArchiveNames, SafeMemberName) {
  const std::map<std::string, std::string> cases = {
      {"alpha.exe", "alpha.exe"},      {"dir/sub/alpha.exe", "alpha.exe"},
      {"..\\..\\x.exe", "x.exe"},      {"../x.exe", "x.exe"},
      {"C:\\x.exe", "x.exe"},          {"\\\\server\\share\\x.exe", "x.exe"},
      {"/abs/x.exe", "x.exe"},         {"", ""},
      {".", ""},                       {"..", ""},
      {"dir/", ""},                    {"dir/..", ""},
      {"C:x.exe", ""},                 {"x.exe:stream", ""},
      {"CON", ""},                     {"con.exe", ""},
      {"Nul.txt", ""},                 {"aux .exe", ""},
      {"COM1", ""},                    {"lpt9.dll", ""},
      {"COM0.exe", "COM0.exe"},        {"CONSOLE.exe", "CONSOLE.exe"},
      {"x.exe.", ""},                  {"x.exe ", ""},
      {"a<b.exe", ""},                 {"tab\there", ""},
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(256, 'a'), ""},
  };
  for (const auto& [stored, want] : cases)
    EXPECT_EQ(SafeMemberName(stored), want) << "stored \"" << stored << "\"";
}

TEST(ArchiveNames, Masks) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  const Case cases[] = {
      {"a.exe", "*.exe", true},     {"A.EXE", "*.exe", true},    {"a.exe.txt", "*.exe", false},
      {"kernel.dll", "*.dl?", true}, {"x.dl", "*.dl?", false},   {"x.dlls", "*.dl?", false},
      {"page.html", "*.htm", false}, {"page.html", "*.html", true}, {"noext", "*.*", false},
      {"a.b.c", "*.c", true},       {"", "*", true},              {"abc", "a*b*c", true},
      {"abxc", "a*b?c", true},      {"ab", "a*b*c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
  EXPECT_TRUE(MemberSelected("dir/SETUP.EXE", {"*.reg", "*.exe"}));
  EXPECT_TRUE(MemberSelected("noext", {"*.*"}));  // "*.*" is every member, as on DOS
  EXPECT_FALSE(MemberSelected("setup.exe/readme.txt", {"*.exe"}));
}

TEST(ArchiveDetect, KindsOfTheFixtures) {
  const std::map<std::string, int> cases = {
      {"zip-stored.zip", kKindZip},     {"zip-deflate.zip", kKindZip},
      {"zip-7z.zip", kKindZip},         {"zip-empty.zip", kKindZip},
      {"zip-sfx.exe", kKindZipSfx},     {"arj-m0.arj", kKindArj},
      {"arj-m4.arj", kKindArj},         {"arj-hostile.arj", kKindArj},
      {"arj-sfx.exe", kKindArjSfx},     {"cab-none.cab", kKindCab},
      {"cab-mszip.cab", kKindCab},      {"rar-stored.rar", kKindRar},
      {"rar-sfx.exe", kKindRarSfx},     {"ace-header.ace", kKindAce},
      {"ace-sfx.exe", kKindAceSfx},     {"files/readme.txt", kKindUnknown},
      {"files/alpha.exe", kKindUnknown}, {"files/empty.exe", kKindUnknown},
  };
  for (const auto& [name, kind] : cases) {
    std::string p = name;
    for (char& c : p)
      if (c == '/') c = kSep;
    std::unique_ptr<ByteSource> src = OpenFileSource(Fixture(p));
    ASSERT_TRUE(src) << name;
    EXPECT_EQ(DetectArchiveKind(*src), kind) << name;
  }
  // A folder or a missing file is no source at all.
  EXPECT_FALSE(OpenFileSource(ARCHIVE_FIXTURES));
  EXPECT_FALSE(OpenFileSource(Fixture("missing.zip")));
}

// Each archive made by a real tool unpacks byte for byte to its originals.
TEST(ArchiveReaders, RealToolArchivesUnpackExactly) {
  const char* const fixtures[] = {"zip-stored.zip", "zip-deflate.zip", "zip-7z.zip",
                                  "zip-sfx.exe",    "arj-m0.arj",      "arj-m1.arj",
                                  "arj-m2.arj",     "arj-m3.arj",      "arj-m4.arj",
                                  "arj-sfx.exe"};
  for (const char* f : fixtures) {
    TempDir dir;
    const Unpacked u = UnpackFixture(f, kAll, dir);
    EXPECT_EQ(u.count, static_cast<int>(kOriginals.size())) << f;
    for (const std::string& name : kOriginals) {
      auto it = u.files.find(name);
      ASSERT_NE(it, u.files.end()) << f << ": " << name << " missing";
      EXPECT_TRUE(it->second == ReadAll(Original(name)))
          << f << ": " << name << " differs (" << it->second.size() << " bytes)";
    }
  }
}

TEST(ArchiveReaders, MasksSelectMembers) {
  TempDir dir;
  const std::vector<std::string> masks = {"*.exe", "*.dl?"};
  for (const char* f : {"zip-deflate.zip", "arj-m1.arj"}) {
    const Unpacked u = UnpackFixture(f, masks, dir);
    EXPECT_EQ(u.begun, (std::vector<std::string>{"alpha.exe", "beta.dll", "empty.exe"})) << f;
    EXPECT_EQ(u.files.size(), 3u) << f;
  }
}

TEST(ArchiveReaders, EncryptedZip64AndEmptyGiveNothing) {
  TempDir dir;
  for (const char* f : {"zip-encrypted.zip", "arj-garbled.arj", "zip-empty.zip"}) {
    const Unpacked u = UnpackFixture(f, kAll, dir);
    EXPECT_EQ(u.count, 0) << f;
    EXPECT_TRUE(u.files.empty()) << f;
  }
  // The first member's sizes say ZIP64: that member alone is refused.
  const Unpacked u = UnpackFixture("zip-zip64.zip", kAll, dir);
  EXPECT_EQ(u.count, 5);
  EXPECT_EQ(u.files.count("alpha.exe"), 0u);
  EXPECT_EQ(u.files.count("beta.dll"), 1u);
}

// Hostile names land under their base names inside the folder, or not at all.
TEST(ArchiveReaders, HostileNamesStayInside) {
  const std::vector<std::string> want = {"ok.exe", "x1.exe", "x2.exe", "x3.exe", "x4.exe",
                                         "x5.exe"};
  for (const char* f : {"zip-hostile.zip", "arj-hostile.arj"}) {
    TempDir dir;
    const Unpacked u = UnpackFixture(f, kAll, dir);
    std::vector<std::string> names;
    for (const auto& [name, content] : u.files) names.push_back(name);
    EXPECT_EQ(names, want) << f;
    EXPECT_EQ(u.files.at("ok.exe"), "MZ hostile 19") << f;
    // Nothing beside the output folder in the test's own folder.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.root())) {
      ++entries;
      EXPECT_EQ(e.path().filename().string().rfind("out", 0), 0u) << e.path();
    }
    EXPECT_EQ(entries, 1) << f;
  }
}

TEST(ArchiveReaders, DuplicateBaseNamesKeepBothMembers) {
  TempDir dir;
  const Unpacked u = UnpackFixture("zip-duplicate.zip", kAll, dir);
  EXPECT_EQ(u.count, 2);
  ASSERT_EQ(u.files.size(), 2u);
  EXPECT_EQ(u.files.at("alpha.exe"), ReadAll(Original("alpha.exe")));
  EXPECT_EQ(u.files.at("alpha~2.exe"), ReadAll(Original("readme.txt")));
}

TEST(ArchiveReaders, BombStopsAtTheLimits) {
  TempDir dir;
  ExtractLimits limits;
  limits.member_bytes = 3 << 20;
  limits.archive_bytes = 10 << 20;
  std::unique_ptr<ByteSource> src = OpenFileSource(Fixture("zip-bomb.zip"));
  ASSERT_TRUE(src);
  const Unpacked u = UnpackSource(*src, Fixture("zip-bomb.zip"), kAll, dir, limits);
  uint64_t total = 0;
  for (const auto& [name, content] : u.files) {
    EXPECT_LE(content.size(), limits.member_bytes) << name;
    total += content.size();
  }
  EXPECT_EQ(total, limits.archive_bytes);
  EXPECT_EQ(u.files.size(), 4u);  // 3 + 3 + 3 + 1 MB, then the archive is full
  limits.members = 2;
  limits.archive_bytes = 100 << 20;
  EXPECT_EQ(UnpackSource(*src, "", kAll, dir, limits).files.size(), 2u);
}

// Every cut of an archive unpacks a prefix of it and never more than it holds.
TEST(ArchiveReaders, TruncatedAndDamagedArchives) {
  for (const char* f : {"zip-deflate.zip", "zip-stored.zip", "arj-m1.arj", "arj-m4.arj",
                        "arj-m0.arj", "zip-sfx.exe", "arj-sfx.exe"}) {
    const std::string whole = ReadAll(Fixture(f));
    for (int part = 0; part <= 32; ++part) {
      TempDir dir;
      std::string bytes = whole.substr(0, whole.size() * part / 32);
      MemorySource src(bytes.data(), bytes.size());
      const Unpacked u = UnpackSource(src, f, kAll, dir);
      EXPECT_LE(u.count, static_cast<int>(kOriginals.size())) << f << " cut " << part;
      // Half of the archive holds alpha.exe, the first member, whole. (A program cut before
      // the archive's end is no longer known as a self-extractor.)
      if (part >= 16 && std::string(f).find(".exe") == std::string::npos) {
        ASSERT_EQ(u.files.count("alpha.exe"), 1u) << f << " cut " << part;
        EXPECT_EQ(u.files.at("alpha.exe"), ReadAll(Original("alpha.exe"))) << f << " cut " << part;
      }
      for (const auto& [name, content] : u.files) {
        const std::string original = ReadAll(Original(name));
        EXPECT_LE(content.size(), original.size()) << f << " cut " << part << " " << name;
      }
      // The same bytes with damage in the middle: flipped bits every 997 bytes.
      std::string damaged = whole;
      for (size_t i = whole.size() * part / 32; i < damaged.size(); i += 997) damaged[i] ^= 0x5A;
      MemorySource bad(damaged.data(), damaged.size());
      UnpackSource(bad, f, kAll, dir);
    }
  }
}

TEST(ArchiveReaders, VolumeAndListing) {
  TempDir dir;
  // The first volume alone: what it holds whole is unpacked, the split member partly.
  const Unpacked u = UnpackFixture("arj-volume.arj", kAll, dir);
  EXPECT_GE(u.files.size(), 1u);
  for (const auto& [name, content] : u.files)
    EXPECT_LE(content.size(), ReadAll(Original(name)).size()) << name;

  std::unique_ptr<ByteSource> src = OpenFileSource(Fixture("zip-encrypted.zip"));
  std::vector<MemberInfo> members;
  ASSERT_TRUE(MakeZipReader()->List(*src, "", &members));
  ASSERT_EQ(members.size(), kOriginals.size());
  EXPECT_EQ(members[0].name, "alpha.exe");
  EXPECT_EQ(members[0].size, 40000u);
  EXPECT_TRUE(members[0].encrypted);
  members.clear();
  src = OpenFileSource(Fixture("arj-m2.arj"));
  ASSERT_TRUE(MakeArjReader()->List(*src, "", &members));
  ASSERT_EQ(members.size(), kOriginals.size());
  EXPECT_EQ(members[4].name, "big.bin");
  EXPECT_EQ(members[4].size, 300000u);
  members.clear();
  src = OpenFileSource(Original("readme.txt"));
  EXPECT_FALSE(MakeZipReader()->List(*src, "", &members));
  EXPECT_FALSE(MakeArjReader()->List(*src, "", &members));
}

}  // namespace
}  // namespace archive
}  // namespace tarnex
