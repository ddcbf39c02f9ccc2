// The readers that go through libraries: cabinets through the system's cabinet.dll and RAR
// through unrar.dll (a test-only build beside the test program) on Windows; natively neither
// exists and such archives are not unpacked.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/archive/archive_reader.h"
#include "scan/archive/archive_test_util.h"

namespace tarnex {
namespace archive {
namespace {

#ifdef _WIN32

const std::vector<std::string> kAll = {"*.*"};
const std::vector<std::string> kOriginals = {"alpha.exe", "beta.dll", "gamma.txt",
                                             "readme.txt", "big.bin", "empty.exe"};

void ExpectOriginals(const Unpacked& u, const std::string& what) {
  EXPECT_EQ(u.count, static_cast<int>(kOriginals.size())) << what;
  for (const std::string& name : kOriginals) {
    auto it = u.files.find(name);
    ASSERT_NE(it, u.files.end()) << what << ": " << name << " missing";
    EXPECT_TRUE(it->second == ReadAll(Original(name))) << what << ": " << name << " differs";
  }
}

TEST(ArchiveLibraries, CabinetsUnpackThroughCabinetDll) {
  for (const char* f : {"cab-none.cab", "cab-mszip.cab"}) {
    TempDir dir;
    ExpectOriginals(UnpackFixture(f, kAll, dir), f);
    const Unpacked some = UnpackFixture(f, {"*.exe"}, dir);
    EXPECT_EQ(some.begun, (std::vector<std::string>{"alpha.exe", "empty.exe"})) << f;
  }
  std::string why;
  auto reader = MakeCabReader(&why);
  ASSERT_TRUE(reader) << why;
  std::unique_ptr<ByteSource> src = OpenFileSource(Fixture("cab-mszip.cab"));
  std::vector<MemberInfo> members;
  ASSERT_TRUE(reader->List(*src, Fixture("cab-mszip.cab"), &members));
  ASSERT_EQ(members.size(), kOriginals.size());
  EXPECT_EQ(members[4].name, "big.bin");
  EXPECT_EQ(members[4].size, 300000u);
}

TEST(ArchiveLibraries, DamagedCabinetsUnpackPartly) {
  const std::string whole = ReadAll(Fixture("cab-mszip.cab"));
  for (int part = 0; part <= 16; ++part) {
    TempDir dir;
    const std::string cut = dir.Write("cut.cab", whole.substr(0, whole.size() * part / 16));
    std::unique_ptr<ByteSource> src = OpenFileSource(cut);
    ASSERT_TRUE(src);
    const Unpacked u = UnpackSource(*src, cut, kAll, dir);
    for (const auto& [name, content] : u.files)
      EXPECT_LE(content.size(), ReadAll(Original(name)).size()) << part << " " << name;
  }
}

TEST(ArchiveLibraries, RarThroughUnrarDll) {
  std::string why;
  ASSERT_TRUE(MakeRarReader(&why)) << why << " (the test build puts unrar.dll beside the test)";
  for (const char* f : {"rar-stored.rar", "rar-sfx.exe"}) {
    TempDir dir;
    ExpectOriginals(UnpackFixture(f, kAll, dir), f);
  }
  TempDir dir;
  const Unpacked hostile = UnpackFixture("rar-hostile.rar", kAll, dir);
  std::map<std::string, std::string> by_content;
  for (const auto& [name, content] : hostile.files) by_content[content] = name;
  // Every member is written (the fixture holds the 19 with a name), the safe names as they are,
  // the others under substitutes.
  EXPECT_EQ(hostile.files.size(), 19u);
  for (const auto& [index, name] : std::map<int, std::string>{
           {0, "x1.exe"}, {1, "x2.exe"}, {2, "x3.exe"}, {9, "x4.exe"}, {13, "x5.exe"},
           {19, "ok.exe"}})
    EXPECT_EQ(by_content["MZ hostile " + std::to_string(index)], name) << index;
  EXPECT_EQ(by_content["MZ hostile 3"].rfind("tx$member", 0), 0u) << by_content["MZ hostile 3"];
  // The limits hold for data the library decodes, too.
  ExtractLimits limits;
  limits.member_bytes = 1000;
  std::unique_ptr<ByteSource> src = OpenFileSource(Fixture("rar-stored.rar"));
  const Unpacked cut = UnpackSource(*src, Fixture("rar-stored.rar"), kAll, dir, limits);
  std::string got;
  for (const auto& [name, content] : cut.files) got += name + " " + std::to_string(content.size()) + "; ";
  ASSERT_EQ(cut.files.size(), kOriginals.size()) << got;
  EXPECT_EQ(cut.files.at("big.bin"), ReadAll(Original("big.bin")).substr(0, 1000));
  // Every cut of the archive: what is whole is unpacked, nothing more.
  const std::string whole = ReadAll(Fixture("rar-stored.rar"));
  for (int part = 0; part <= 16; ++part) {
    TempDir d;
    const std::string p = d.Write("cut.rar", whole.substr(0, whole.size() * part / 16));
    std::unique_ptr<ByteSource> s = OpenFileSource(p);
    const Unpacked u = UnpackSource(*s, p, kAll, d);
    for (const auto& [name, content] : u.files)
      EXPECT_LE(content.size(), ReadAll(Original(name)).size()) << part << " " << name;
  }
}

// LZX and Quantum folders (libmspack's test cabinet, compared with what 7z unpacks), then
// every cabinet of libmspack's test data, damaged and hostile ones included.
TEST(ArchiveLibraries, LzxQuantumAndHostileCabinets) {
  const std::string samples = ARCHIVE_CAB_SAMPLES;
  TempDir dir;
  const std::string cab = samples + kSep + "mszip_lzx_qtm.cab";
  std::unique_ptr<ByteSource> src = OpenFileSource(cab);
  ASSERT_TRUE(src) << cab;
  const Unpacked u = UnpackSource(*src, cab, kAll, dir);
  EXPECT_EQ(u.count, 3);
  for (const char* name : {"mszip.txt", "lzx.txt", "qtm.txt"}) {
    ASSERT_EQ(u.files.count(name), 1u) << name;
    EXPECT_EQ(u.files.at(name), ReadAll(samples + kSep + "unpacked" + kSep + name)) << name;
  }
  int cabinets = 0;
  for (const auto& e : std::filesystem::directory_iterator(samples)) {
    if (e.path().extension() != ".cab") continue;
    ++cabinets;
    const std::string p = e.path().string();
    std::unique_ptr<ByteSource> s = OpenFileSource(p);
    ASSERT_TRUE(s) << p;
    TempDir d;
    UnpackSource(*s, p, kAll, d);
    int outside = 0;
    for (const auto& x : std::filesystem::directory_iterator(d.root()))
      outside += x.path().filename().string().rfind("out", 0) != 0;
    EXPECT_EQ(outside, 0) << p;
  }
  EXPECT_GT(cabinets, 40);
}

// Only our side of unace.dll's interface is real here: a stand-in library serves it.
TEST(ArchiveLibraries, AceThroughTheLibraryInterface) {
  std::string why;
  ASSERT_TRUE(MakeAceReader(&why)) << why << " (the test build puts a stand-in beside the test)";
  TempDir dir;
  const Unpacked u = UnpackFixture("ace-standin.ace", kAll, dir);
  std::vector<std::string> names;
  for (const auto& [name, content] : u.files) names.push_back(name);
  // Unsafe names and the encrypted member are never handed to the library; the stand-in
  // cannot make "dir\", so beta.dll is not written.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha.exe", "big.bin", "readme.txt"}));
  EXPECT_EQ(u.count, 3);
  EXPECT_EQ(u.files.at("alpha.exe"), ReadAll(Original("alpha.exe")));
  EXPECT_EQ(u.begun, (std::vector<std::string>{"alpha.exe", "readme.txt", "dir\\beta.dll",
                                               "big.bin"}));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.root())) {
    ++entries;
    EXPECT_EQ(e.path().filename().string().rfind("out", 0), 0u) << e.path();
  }
  EXPECT_EQ(entries, 1);

  const Unpacked exe = UnpackFixture("ace-standin.ace", {"*.exe"}, dir);
  EXPECT_EQ(exe.begun, (std::vector<std::string>{"alpha.exe"}));
  // A member past the limit stops the library.
  ExtractLimits limits;
  limits.whole_member_bytes = 6000;
  std::unique_ptr<ByteSource> src = OpenFileSource(Fixture("ace-standin.ace"));
  const Unpacked cut = UnpackSource(*src, Fixture("ace-standin.ace"), kAll, dir, limits);
  EXPECT_EQ(cut.begun, (std::vector<std::string>{"alpha.exe"}));
  EXPECT_EQ(cut.count, 0);
  std::vector<MemberInfo> members;
  ASSERT_TRUE(MakeAceReader(&why)->List(*src, Fixture("ace-standin.ace"), &members));
  ASSERT_EQ(members.size(), 7u);
  EXPECT_TRUE(members[5].encrypted);
}

// A failure inside a callback the library calls (here the scan's member event) never unwinds
// through the library: the library is told to stop, and the failure reaches the caller once the
// library call has returned; the same reader then unpacks the archive whole.
TEST(ArchiveLibraries, FailureInACallbackReachesTheCallerAfterTheLibrary) {
  struct FailingEvents : ExtractEvents {
    void BeginMember(const std::string& name) override {
      if (++seen == 2) throw std::runtime_error("stopped at " + name);
    }
    int seen = 0;
  };
  struct Case {
    const char* fixture;
    std::unique_ptr<ArchiveReader> (*make)(std::string*);
  } cases[] = {{"cab-mszip.cab", MakeCabReader},
               {"ace-standin.ace", MakeAceReader},
               {"rar-stored.rar", MakeRarReader}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string why;
    std::unique_ptr<ArchiveReader> reader = c.make(&why);
    ASSERT_TRUE(reader) << why;
    std::unique_ptr<ByteSource> src = OpenFileSource(Fixture(c.fixture));
    ASSERT_TRUE(src);
    TempDir dir;
    ExtractTarget target(dir.Mkdir("failing"), ExtractLimits());
    FailingEvents events;
    std::string what;
    try {
      reader->Extract(*src, Fixture(c.fixture), kAll, target, events);
    } catch (const std::runtime_error& e) {
      what = e.what();
    }
    EXPECT_EQ(what.rfind("stopped at ", 0), 0u) << "no failure arrived: " << what;
    EXPECT_EQ(events.seen, 2) << "the library went on after the failure";
    ExtractTarget again(dir.Mkdir("again"), ExtractLimits());
    RecordingEvents fine;
    EXPECT_GT(reader->Extract(*src, Fixture(c.fixture), kAll, again, fine), 2);
  }
}

#else

TEST(ArchiveLibraries, NotAvailableHere) {
  std::string why;
  EXPECT_FALSE(MakeCabReader(&why));
  EXPECT_NE(why.find("cabinet.dll"), std::string::npos);
  EXPECT_FALSE(MakeRarReader(&why));
  EXPECT_NE(why.find("unrar.dll"), std::string::npos);
  EXPECT_FALSE(MakeAceReader(&why));
  EXPECT_NE(why.find("unace.dll"), std::string::npos);
}

#endif

}  // namespace
}  // namespace archive
}  // namespace tarnex
