#include "scan/archive/archive_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/archive/archive_test_util.h"
#include "scan/clean_list.h"
#include "scan/fingerprint.h"
#include "scan/scan_test_recorder.h"

namespace tarnex {
namespace {

using archive::Fixture;
using archive::Original;
using archive::ReadAll;
using archive::TestArj;
using archive::TestMember;
using archive::TestZip;

// What the scan window shows of an archive, and a stop request at a chosen progress event.
class ArchiveRecorder : public Recorder {
 public:
  void SetArchiveLine(const std::string& t) override {
    Add("Arc:" + t);
    if (!t.empty() && on_member) on_member();
  }
  void SetArchiveGauge(int p) override { Add("Gauge:" + std::to_string(p)); }
  void ShowArchiveGauge(bool shown) override { Add(shown ? "GaugeShow" : "GaugeHide"); }
  void LetMessagesRun() override {
    if (record_pumps) Add("Pump");
    if (++pumps == stop_at && state) state->stopflag = true;
  }
  std::function<void()> on_member;
  TEngineState* state = nullptr;
  bool record_pumps = false;
  int pumps = 0;
  int stop_at = -1;
};

std::vector<std::string> StartupMasks() {
  return std::vector<std::string>(std::begin(kArchiveMasks), std::end(kArchiveMasks));
}

class ArchiveScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.localpath = dir_.Mkdir("prog") + kSep;
    state_.options.logoptions.filename = state_.localpath + "logfile.txt";
    tempdir_ = dir_.Mkdir("temp") + kSep;
    FillExtList(state_);
    AddTrojan("Alpha", "alpha.exe");
    AddTrojan("Beta", "beta.dll");
    AddTrojan("Gamma", "gamma.txt");
    observer_.state = &state_;
  }

  void AddTrojan(const std::string& name, const std::string& file) {
    std::string fp;
    ASSERT_TRUE(FileFingerprint(Original(file), fp));
    ttrojanrec& t = state_.trojans.trojan[state_.trojans.count++];
    t.name = name;
    t.fingerprints[t.fingerprintcount++] = fp;
    t.cleaners[t.cleanercount++].cleanid = kCleanFile;
    state_.trojans.fingerprintcount += 1;
  }

  // A command-line scan of the items with the archive scan on the hook.
  void Scan(const std::vector<std::string>& items, TArchiveScan* use = nullptr) {
    TScanEngine engine(state_, observer_, problems_);
    TArchiveScan own(state_, observer_);
    TArchiveScan& archives = use ? *use : own;
    archives.tempdir = tempdir_;
    archives.Install(engine);
    engine.OnFind = [&](const std::string& p, int t) {
      finds_.push_back(p + ": " + state_.trojans.trojan[t].name);
    };
    engine.ScanCommandLine(items, false);
  }

  std::vector<std::string> TempEntries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tempdir_))
      out.push_back(e.path().filename().string());
    return out;
  }
  std::string Log() const { return dir_.Read(state_.options.logoptions.filename); }

  TempDir dir_;
  std::string tempdir_;
  TEngineState state_;
  ArchiveRecorder observer_;
  ProblemList problems_;
  std::vector<std::string> finds_;
};

// One find per archive, under the archive's own path, for the trojan matched last.
TEST_F(ArchiveScanTest, TrojanInsideIsFiledUnderTheArchive) {
  std::vector<const char*> archives = {"zip-deflate.zip", "zip-stored.zip", "zip-7z.zip",
                                      "zip-sfx.exe",     "arj-m1.arj",     "arj-m3.arj",
                                      "arj-m4.arj",      "arj-sfx.exe"};
#ifdef _WIN32
  // Through cabinet.dll and the test build's unrar.dll.
  archives.insert(archives.end(), {"cab-none.cab", "cab-mszip.cab", "rar-stored.rar", "rar-sfx.exe"});
#endif
  for (const char* f : archives) {
    finds_.clear();
    ClearCleanList(state_);
    const std::string path = Fixture(f);
    Scan({path});
    ASSERT_EQ(finds_.size(), 1u) << f;
    EXPECT_TRUE(finds_[0] == path + ": Alpha" || finds_[0] == path + ": Beta") << finds_[0];
    ASSERT_EQ(state_.cleanlist.count, 1) << f;
    EXPECT_EQ(state_.cleanlist.recs[0].entries[0].primary, path);
    EXPECT_EQ(observer_.Starting("Arc:" + std::string(f) + " -> "),
              (std::vector<std::string>{"Arc:" + std::string(f) + " -> alpha.exe",
                                        "Arc:" + std::string(f) + " -> beta.dll",
                                        "Arc:" + std::string(f) + " -> big.bin",
                                        "Arc:" + std::string(f) + " -> empty.exe"}))
        << f;
    EXPECT_EQ(TempEntries(), std::vector<std::string>()) << f;
  }
#ifdef _WIN32
  // ACE through the stand-in library: alpha.exe is the only trojan it can write.
  finds_.clear();
  Scan({Fixture("ace-standin.ace")});
  EXPECT_EQ(finds_, (std::vector<std::string>{Fixture("ace-standin.ace") + ": Alpha"}));
  EXPECT_EQ(TempEntries(), std::vector<std::string>());
#endif
}

TEST_F(ArchiveScanTest, StealthUnpacksEveryMemberAndRestoresTheMasks) {
  TArchiveScan archives(state_, observer_);
  Scan({Fixture("zip-gamma.zip")}, &archives);
  EXPECT_TRUE(finds_.empty());  // gamma.txt matches no mask
  for (const auto& m : archives.masks) EXPECT_EQ(m, StartupMasks());

  state_.options.scanstealth = true;
  std::vector<std::vector<std::string>> seen;
  observer_.on_member = [&] { seen.push_back(archives.masks[TArchiveScan::kCabExtractor]); };
  Scan({Fixture("zip-gamma.zip")}, &archives);
  EXPECT_EQ(finds_, (std::vector<std::string>{Fixture("zip-gamma.zip") + ": Gamma"}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], (std::vector<std::string>{"*.*"}));
  for (const auto& m : archives.masks) EXPECT_EQ(m, StartupMasks());
}

TEST_F(ArchiveScanTest, CountersLineAndGauge) {
  std::vector<std::string> during;
  observer_.on_member = [&] {
    if (during.empty()) during = TempEntries();
  };
  Scan({Fixture("zip-deflate.zip")});
  // alpha.exe, beta.dll, big.bin, empty.exe: 4 members; the item itself counts 1.
  EXPECT_EQ(state_.filestotal, 1 + 4);
  EXPECT_EQ(state_.filesdone, 1 + 4 + 4);
  ASSERT_EQ(during.size(), 1u);
  ASSERT_EQ(during[0].size(), 7u);
  EXPECT_EQ(during[0].substr(0, 3), "tx$");
  const int number = std::stoi(during[0].substr(3));
  EXPECT_TRUE(number >= 1001 && number <= 1999) << during[0];
  EXPECT_TRUE(TempEntries().empty());
  EXPECT_TRUE(observer_.Has("GaugeShow"));
  const auto& ev = observer_.events;
  ASSERT_GE(ev.size(), 2u);
  const auto gauge = observer_.Starting("Gauge:");
  EXPECT_EQ(gauge.front(), "Gauge:0");
  EXPECT_EQ(gauge.back(), "Gauge:100");
  const auto hide = std::find(ev.begin(), ev.end(), "GaugeHide");
  ASSERT_NE(hide, ev.end());
  EXPECT_EQ(*(hide - 1), "Arc:");
}

// An archive of many members tells the window of each of the first ten and of every hundredth
// after them, and lets messages run after those and every 100 entries; every member still counts
// and is examined, so the trojan that comes last, never named on the line, is found. The gauge
// moves only when its percent changes.
TEST_F(ArchiveScanTest, ManyMembersAreToldInPart) {
  const int n = 250;
  std::vector<TestMember> members;
  for (int i = 0; i < n - 1; ++i) members.push_back({"m" + std::to_string(i) + ".exe", "MZ " + std::to_string(i)});
  members.push_back({"last.exe", ReadAll(Original("alpha.exe"))});
  std::vector<std::string> told;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 200})
    told.push_back("Arc:many.bin -> m" + std::to_string(i) + ".exe");
  // After the members told, the reader's events at entries 100 and 200.
  const long pumps = static_cast<long>(told.size()) + 2;
  observer_.record_pumps = true;
  for (const std::string& bytes : {TestZip(members), TestArj(members)}) {
    finds_.clear();
    ClearCleanList(state_);
    observer_.events.clear();
    state_.filesdone = state_.filestotal = 0;
    const std::string path = dir_.Write("many.bin", bytes);
    Scan({path});
    EXPECT_EQ(finds_, std::vector<std::string>{path + ": Alpha"});
    EXPECT_EQ(observer_.Starting("Arc:many.bin -> "), told);
    EXPECT_EQ(state_.filestotal, 1 + n);
    EXPECT_EQ(state_.filesdone, 1 + n + n);
    const auto& ev = observer_.events;
    const auto first = std::find(ev.begin(), ev.end(), told.front());
    const auto hide = std::find(ev.begin(), ev.end(), "GaugeHide");
    ASSERT_TRUE(first != ev.end() && hide != ev.end());
    EXPECT_EQ(std::count(first, hide, "Pump"), pumps);
    // After the "Gauge:0" of the check for an archive, each value differs from the one before.
    const auto gauge = observer_.Starting("Gauge:");
    ASSERT_GT(gauge.size(), 2u);
    EXPECT_EQ(std::adjacent_find(gauge.begin() + 1, gauge.end()), gauge.end());
  }
}

TEST_F(ArchiveScanTest, StopCancelsAndCleansUp) {
  state_.options.scanstealth = true;
  TArchiveScan archives(state_, observer_);
  // Event 1 is the scan's own pump before the item (a stop there skips the item); event 2 is
  // the first progress event of the archive.
  observer_.stop_at = 2;
  Scan({Fixture("arj-m1.arj")}, &archives);
  // Only the first member was unpacked: alpha.exe, whose trojan is still filed.
  EXPECT_EQ(finds_, (std::vector<std::string>{Fixture("arj-m1.arj") + ": Alpha"}));
  EXPECT_EQ(observer_.Starting("Arc:arj-m1.arj -> ").size(), 1u);
  EXPECT_TRUE(TempEntries().empty());
  for (const auto& m : archives.masks) EXPECT_EQ(m, StartupMasks());
  EXPECT_EQ(state_.filestotal, 1 + 1);
}

// The progress events come inside a large member too: a stop request ends it there. (The scan
// writes members only as far as the fingerprint reads; a reader asked for more reports every
// megabyte.)
TEST_F(ArchiveScanTest, StopInsideALargeMember) {
  TArchiveScan archives(state_, observer_);
  archives.limits.member_bytes = 64 << 20;
  for (const char* f : {"zip-large.zip", "arj-large.arj"}) {
    observer_.pumps = 0;
    observer_.stop_at = -1;
    state_.stopflag = false;
    Scan({Fixture(f)}, &archives);
    const int whole = observer_.pumps;
    EXPECT_GE(whole, 3) << f;  // every megabyte of the 3 MB member, and more
    observer_.pumps = 0;
    observer_.stop_at = 2;  // after the scan's own pump before the item: the first event
    Scan({Fixture(f)}, &archives);
    EXPECT_LT(observer_.pumps, whole) << f;
    EXPECT_TRUE(TempEntries().empty()) << f;
    EXPECT_TRUE(observer_.Has("GaugeHide")) << f;
  }
}

// A reader that writes a member and then fails: the step ends quietly, everything is undone.
class FailingReader : public archive::ArchiveReader {
 public:
  bool List(archive::ByteSource&, const std::string&, std::vector<archive::MemberInfo>*) override {
    return false;
  }
  int Extract(archive::ByteSource&, const std::string&, const std::vector<std::string>& masks,
              archive::ExtractTarget& target, archive::ExtractEvents&) override {
    seen_masks = masks;
    auto out = target.Create("alpha.exe");
    const std::string data = ReadAll(Original("alpha.exe"));
    out->Write(data.data(), data.size());
    out->Finish();
    throw std::runtime_error("disk gone");
  }
  static std::vector<std::string> seen_masks;
};
std::vector<std::string> FailingReader::seen_masks;

TEST_F(ArchiveScanTest, FailedStepRemovesTheFolderAndRestoresMasks) {
  state_.options.scanstealth = true;
  TArchiveScan archives(state_, observer_);
  archives.make_reader = [](archive::ArchiveKind, std::string*) {
    return std::make_unique<FailingReader>();
  };
  Scan({Fixture("zip-deflate.zip")}, &archives);
  EXPECT_EQ(FailingReader::seen_masks, (std::vector<std::string>{"*.*"}));
  EXPECT_TRUE(finds_.empty());
  EXPECT_TRUE(TempEntries().empty());
  for (const auto& m : archives.masks) EXPECT_EQ(m, StartupMasks());
  EXPECT_TRUE(observer_.Has("GaugeHide"));
}

TEST_F(ArchiveScanTest, KindsNotUnpacked) {
  // Not archives, ACE made self-extracting, damaged and empty files: no folder, no find.
  const std::string empty = dir_.Write("empty.zip", "");
  const std::string cut = dir_.Write("cut.zip", ReadAll(Fixture("zip-deflate.zip")).substr(0, 999));
  Scan({Original("readme.txt"), Fixture("ace-sfx.exe"), empty, cut, Fixture("zip-encrypted.zip"),
        Fixture("zip-bomb.zip")});
  EXPECT_TRUE(finds_.empty());
  EXPECT_TRUE(TempEntries().empty());
  EXPECT_EQ(observer_.Starting("GaugeShow").size(), 3u);  // cut, encrypted and bomb ZIPs
}

#ifdef _WIN32
// Archives unpacked by libraries, cut short: the temporary folder still goes.
TEST_F(ArchiveScanTest, DamagedLibraryArchivesLeaveNothingBehind) {
  std::vector<std::string> items;
  for (const char* f : {"cab-mszip.cab", "cab-none.cab", "rar-stored.rar", "ace-standin.ace"}) {
    const std::string whole = ReadAll(Fixture(f));
    for (int part = 1; part < 8; ++part) {
      items.push_back(dir_.Write("cut" + std::to_string(part) + "-" + f,
                                 whole.substr(0, whole.size() * part / 8)));
    }
  }
  Scan(items);
  EXPECT_TRUE(TempEntries().empty());
}
#endif

TEST_F(ArchiveScanTest, MissingLibraryIsLoggedOncePerScan) {
  TArchiveScan archives(state_, observer_);
  archives.make_reader = [](archive::ArchiveKind kind, std::string* why) {
    *why = "Library for kind " + std::to_string(kind) + " missing.";
    return std::unique_ptr<archive::ArchiveReader>();
  };
  state_.options.logoptions.log = true;
  Scan({Fixture("rar-stored.rar"), Fixture("rar-sfx.exe"), Fixture("ace-header.ace")}, &archives);
  Scan({Fixture("rar-stored.rar")}, &archives);
  archives.BeginScan();
  Scan({Fixture("rar-stored.rar")}, &archives);
  const std::string log = Log();
  size_t rar = 0;
  for (size_t at = log.find("kind 24 missing"); at != std::string::npos;
       at = log.find("kind 24 missing", at + 1))
    ++rar;
  EXPECT_EQ(rar, 2u) << log;
  EXPECT_NE(log.find("kind 4 missing"), std::string::npos);
  EXPECT_FALSE(observer_.Has("GaugeShow"));
}

// The drive scan's test chain: archives among the walked files with scanzips on.
TEST_F(ArchiveScanTest, FolderWalkWithScanzips) {
  const std::string tree = dir_.Mkdir("tree");
  std::filesystem::copy_file(Fixture("zip-deflate.zip"), tree + kSep + "pack.zip");
  std::filesystem::copy_file(Fixture("arj-m2.arj"), tree + kSep + "old.arj");
  std::filesystem::copy_file(Fixture("zip-sfx.exe"), tree + kSep + "setup.exe");
  Scan({tree});
  EXPECT_TRUE(finds_.empty());  // scanzips off: setup.exe is only fingerprinted itself
  state_.options.scanzips = true;
  Scan({tree});
  std::sort(finds_.begin(), finds_.end());
  ASSERT_EQ(finds_.size(), 2u);
  EXPECT_EQ(finds_[0].rfind(tree + kSep + "old.arj: ", 0), 0u) << finds_[0];
  EXPECT_EQ(finds_[1].rfind(tree + kSep + "pack.zip: ", 0), 0u) << finds_[1];
}

}  // namespace
}  // namespace tarnex
