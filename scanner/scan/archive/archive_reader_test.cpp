#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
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
                                  "zip-sfx.exe",    "zip-lzma.zip",    "zip-bzip2.zip",
                                  "zip-deflate64.zip", "arj-m0.arj",   "arj-m1.arj",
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

// Hostile names land inside the folder: under their base names when those are safe, otherwise
// under a substitute that keeps the extension. Every member is written.
TEST(ArchiveReaders, HostileNamesStayInsideAndAreAllWritten) {
  // Index in the fixture's list of names -> the file it must land in ("tx$member*.EXT": a
  // substitute with that extension; "tx$member*": one without).
  const std::map<int, std::string> want = {
      {0, "x1.exe"},         {1, "x2.exe"},          {2, "x3.exe"},          {3, "tx$member*"},
      {4, "tx$member*.exe"}, {5, "tx$member*.txt"},  {6, "tx$member*.exe"},  {7, "tx$member*"},
      {8, "tx$member*.exe"}, {9, "x4.exe"},          {10, "tx$member*"},     {11, "tx$member*"},
      {12, "tx$member*"},    {13, "x5.exe"},         {14, "tx$member*.exe"}, {15, "tx$member*"},
      {16, "tx$member*.exe"}, {17, "tx$member*.exe"}, {18, "tx$member*.exe"}, {19, "ok.exe"},
  };
  for (const char* f : {"zip-hostile.zip", "arj-hostile.arj"}) {
    TempDir dir;
    const Unpacked u = UnpackFixture(f, kAll, dir);
    std::map<std::string, std::string> by_content;
    for (const auto& [name, content] : u.files) by_content[content] = name;
    for (const auto& [index, pattern] : want) {
      const auto it = by_content.find("MZ hostile " + std::to_string(index));
      // The ARJ writer cannot store an empty name; the ZIP holds every one.
      if (index == 12 && std::string(f) == "arj-hostile.arj" && it == by_content.end()) continue;
      ASSERT_NE(it, by_content.end()) << f << ": member " << index << " not written";
      const std::string& name = it->second;
      const size_t star = pattern.find('*');
      if (star == std::string::npos) {
        EXPECT_EQ(name, pattern) << f << ": member " << index;
      } else {
        const std::string ext = pattern.substr(star + 1);
        EXPECT_EQ(name.rfind("tx$member", 0), 0u) << f << ": member " << index << " as " << name;
        const size_t dot = name.find('.');
        EXPECT_EQ(dot == std::string::npos ? "" : name.substr(dot), ext)
            << f << ": member " << index << " as " << name;
      }
    }
    EXPECT_EQ(u.shortfall, "") << f;
    // Nothing beside the output folder in the test's own folder.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.root())) {
      ++entries;
      EXPECT_EQ(e.path().filename().string().rfind("out", 0), 0u) << e.path();
    }
    EXPECT_EQ(entries, 1) << f;
  }
}

TEST(ArchiveNames, SubstituteKeepsASafeExtension) {
  const std::map<std::string, std::string> cases = {
      {"CON.exe", "tx$member00042.exe"},      {"x.exe:evil.exe", "tx$member00042.exe"},
      {"x7.exe:stream", "tx$member00042"},    {"C:x.exe", "tx$member00042.exe"},
      {"x?.exe", "tx$member00042.exe"},       {"*.exe", "tx$member00042.exe"},
      {"x.exe. . ", "tx$member00042.exe"},    {"dir/noext", "tx$member00042"},
      {"a.e\x01e", "tx$member00042"},        {"a.<b>", "tx$member00042"},
      {"a." + std::string(33, 'x'), "tx$member00042"},
      {"a." + std::string(32, 'x'), "tx$member00042." + std::string(32, 'x')},
      {"\xe3\x83\x88.exe", "tx$member00042.exe"}, {"a.\xe3\x83", "tx$member00042"},
  };
  for (const auto& [stored, want] : cases)
    EXPECT_EQ(SubstituteMemberName(stored, 42), want) << "stored \"" << stored << "\"";
  EXPECT_EQ(SubstituteMemberName("a.dll", 1234567), "tx$member1234567.dll");
}

// Many members of one name, and members named like the substitutes themselves: all written,
// the last one too.
TEST(ArchiveReaders, RepeatedNamesNeverRunOut) {
  std::vector<TestMember> members;
  for (int i = 0; i < 150; ++i) members.push_back({"a.exe", "junk " + std::to_string(i)});
  members.push_back({"tx$member00002.exe", "squatter"});
  members.push_back({"A.EXE", "last"});
  for (const bool arj : {false, true}) {
    TempDir dir;
    const std::string bytes = arj ? TestArj(members) : TestZip(members);
    MemorySource src(bytes.data(), bytes.size());
    const Unpacked u = UnpackSource(src, "repeat", kAll, dir);
    EXPECT_EQ(u.count, 152) << arj;
    std::set<std::string> contents;
    for (const auto& [name, content] : u.files) contents.insert(content);
    EXPECT_EQ(contents.size(), 152u) << arj;
    EXPECT_EQ(contents.count("last"), 1u) << arj;
    EXPECT_EQ(contents.count("squatter"), 1u) << arj;
    EXPECT_EQ(u.shortfall, "") << arj;
  }
}

// Every cap that ends the unpacking early is recorded, never silent; a member cut at its own
// limit (the fingerprint's length) is not a shortfall.
TEST(ArchiveReaders, CapsAreRecordedAsShortfalls) {
  std::vector<TestMember> members;
  for (int i = 0; i < 6; ++i) members.push_back({"m" + std::to_string(i) + ".exe", std::string(5000, 'a' + i)});
  members.push_back({"notes.txt", "x"});
  const std::string zip = TestZip(members), arj = TestArj(members);
  struct Case {
    const char* what;
    int members;
    uint64_t bytes;
    uint64_t entries;
    uint64_t member_bytes;
    size_t files;
    const char* shortfall;
  };
  const Case cases[] = {
      {"no cap hit", 100, 1 << 20, 100, 1 << 20, 6, ""},
      {"member cut at its own limit", 100, 1 << 20, 100, 100, 6, ""},
      {"members", 4, 1 << 20, 100, 1 << 20, 4, "more than 4 members to unpack"},
      {"bytes", 100, 12000, 100, 1 << 20, 3, "more than 12000 bytes to unpack"},
      {"entries", 100, 1 << 20, 3, 1 << 20, 3, "more than 3 entries"},
      {"entries, unselected last", 100, 1 << 20, 6, 1 << 20, 6, "more than 6 entries"},
  };
  for (const Case& c : cases) {
    for (const std::string* bytes : {&zip, &arj}) {
      TempDir dir;
      ExtractLimits limits;
      limits.members = c.members;
      limits.archive_bytes = c.bytes;
      limits.entries = c.entries;
      limits.member_bytes = c.member_bytes;
      MemorySource src(bytes->data(), bytes->size());
      const Unpacked u = UnpackSource(src, "caps", {"*.exe"}, dir, limits);
      EXPECT_EQ(u.files.size(), c.files) << c.what;
      EXPECT_EQ(u.shortfall, c.shortfall) << c.what;
    }
  }
}

// Members the reader cannot unpack are named with their method; encrypted ones pass silently.
TEST(ArchiveReaders, UnsupportedMethodsAreSaid) {
  const std::vector<ZipTestMember> members = {
      {"a.exe", "packed", 98, 100, 0}, {"b.txt", "packed", 12, 100, 0}, {"c.exe", "MZ ok"}};
  const std::string zip = TestZip(members);
  TempDir dir;
  MemorySource src(zip.data(), zip.size());
  const Unpacked u = UnpackSource(src, "methods", {"*.exe"}, dir);
  EXPECT_EQ(u.files.size(), 1u);
  EXPECT_EQ(u.shortfall, "member a.exe is packed with method 98 (PPMd)");
  EXPECT_EQ(UnpackFixture("zip-encrypted.zip", kAll, dir).shortfall, "");
  // Archives made by 7z with the methods the reader still cannot unpack: each says its method.
  const std::map<std::string, std::string> made = {
      {"zip-ppmd.zip", "method 98 (PPMd)"},
  };
  for (const auto& [f, method] : made) {
    const Unpacked m = UnpackFixture(f, {"*.exe"}, dir);
    EXPECT_EQ(m.shortfall, "member alpha.exe is packed with " + method) << f;
  }
}

// LZMA, BZip2 and Deflate64 members made by 7z, cut where the scan cuts them: each head is the original's
// head, the trojan is found, and nothing is said to be missing.
TEST(ArchiveReaders, LzmaBzip2Deflate64MembersUnpackAsFarAsTheScanReads) {
  TempDir dir;
  ExtractLimits limits;
  limits.member_bytes = 10240;
  for (const char* f : {"zip-lzma.zip", "zip-bzip2.zip", "zip-deflate64.zip"}) {
    std::unique_ptr<ByteSource> src = OpenFileSource(Fixture(f));
    ASSERT_TRUE(src) << f;
    const Unpacked u = UnpackSource(*src, Fixture(f), kAll, dir, limits);
    EXPECT_EQ(u.shortfall, "") << f;
    EXPECT_EQ(u.count, static_cast<int>(kOriginals.size())) << f;
    for (const std::string& name : kOriginals) {
      const std::string original = ReadAll(Original(name));
      auto it = u.files.find(name);
      ASSERT_NE(it, u.files.end()) << f << ": " << name << " missing";
      EXPECT_TRUE(it->second == original.substr(0, limits.member_bytes))
          << f << ": " << name << " differs (" << it->second.size() << " bytes)";
    }
  }
}

TEST(ArchiveReaders, DuplicateBaseNamesKeepBothMembers) {
  TempDir dir;
  const Unpacked u = UnpackFixture("zip-duplicate.zip", kAll, dir);
  EXPECT_EQ(u.count, 2);
  ASSERT_EQ(u.files.size(), 2u);
  EXPECT_EQ(u.files.at("alpha.exe"), ReadAll(Original("alpha.exe")));
  EXPECT_EQ(u.files.at("tx$member00001.exe"), ReadAll(Original("readme.txt")));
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
