// Ways a known trojan was once hidden inside an archive from the scan, each scanned as a
// command-line item: every one must be found, and what the scan cannot look at must be a
// problem entry, never silence.
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/archive/archive_scan.h"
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
using archive::ZipTestMember;

// Names that cannot be used on disk as they stand.
const std::vector<std::string>& HidingNames() {
  // The position of a name is part of a fixture's file name (hide-name0.rar is CON.exe), so
  // inserting or reordering names means making the RAR and cabinet fixtures again in the same
  // order.
  static const std::vector<std::string> names = {
      "CON.exe", "aux.exe", "LPT1.exe", "CONIN$.exe", "x.exe:evil.exe", "C:x.exe", "x?.exe",
      "*.exe", "\x01.exe", std::string(300, 'a') + ".exe", std::string(240, 'b') + ".exe"};
  return names;
}

// SetUp fills an engine state that knows a single trojan, the fingerprint of alpha.exe, and keeps
// that file's bytes in trojan_ for the tests to pack. Scan runs one archive through a new engine
// and collects finds and problems; ExpectFound compares both with the one good outcome.
class ArchiveHidingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.localpath = dir_.Mkdir("prog") + kSep;
    tempdir_ = dir_.Mkdir("temp") + kSep;
    FillExtList(state_);
    trojan_ = ReadAll(Original("alpha.exe"));
    std::string fp;
    ASSERT_TRUE(FileFingerprint(Original("alpha.exe"), fp));
    // The records are filled in place, so each count must rise with its entry; fingerprintcount in
    // trojans is the total over all of them and is raised separately.
    ttrojanrec& t = state_.trojans.trojan[state_.trojans.count++];
    t.name = "Alpha";
    t.fingerprints[t.fingerprintcount++] = fp;
    t.cleaners[t.cleanercount++].cleanid = kCleanFile;
    state_.trojans.fingerprintcount += 1;
  }

  struct Outcome {
    std::vector<std::string> finds;
    std::vector<std::string> problems;  // the PROBLEM lines
  };
  Outcome Scan(const std::string& path, const archive::ExtractLimits* limits = nullptr) {
    Outcome o;
    ProblemList problems;
    // state_ serves every scan of a test while the engine is new each time, so the clean list is
    // emptied to keep one scan from affecting the next.
    ClearCleanList(state_);
    TScanEngine engine(state_, observer_, problems);
    TArchiveScan archives(state_, observer_);
    archives.tempdir = tempdir_;
    if (limits) archives.limits = *limits;
    archives.Install(engine);
    // Runs during ScanCommandLine and writes into o, with t as the index of the trojan record; a
    // find reads like "path: Alpha".
    engine.OnFind = [&](const std::string& p, int t) {
      o.finds.push_back(p + ": " + state_.trojans.trojan[t].name);
    };
    engine.ScanCommandLine({path}, false);
    // rfind with position 0 matches only at the start of the line, so other kinds of entry in the
    // list are left out.
    for (const std::string& l : problems.lines)
      if (l.rfind("PROBLEM: ", 0) == 0) o.problems.push_back(l);
    // Checked after every scan, while archives still exists: the unpacked members must be gone by
    // the end of the scan itself, without help from the destructor.
    EXPECT_TRUE(std::filesystem::is_empty(tempdir_)) << path;
    return o;
  }
  // Whole lists are compared, so a second find of the same trojan fails as well. The find must
  // carry the path of the archive, not the name of the member.
  void ExpectFound(const std::string& path, const std::string& what) {
    const Outcome o = Scan(path);
    EXPECT_EQ(o.finds, std::vector<std::string>{path + ": Alpha"}) << what;
    EXPECT_EQ(o.problems, std::vector<std::string>()) << what;
  }

  TempDir dir_;
  std::string tempdir_;
  TEngineState state_;
  Recorder observer_;
  std::string trojan_;
};

// ZIP and ARJ archives written here; RAR and cabinets made when the tests are built (Windows
// only: the libraries exist there alone).
TEST_F(ArchiveHidingTest, EveryWayIsFound) {
  struct Way {
    std::string what;
    std::vector<TestMember> members;
  };
  std::vector<Way> ways;
  for (const std::string& n : HidingNames())
    ways.push_back({"member named \"" + n.substr(0, 20) + "\"", {{n, trojan_}}});
  // The trojan comes last under a name already used 100 times, so it is found only if members of
  // equal name are kept apart. Each junk member has its own number in its content.
  Way repeat{"100 junk members named a.exe, then the trojan as a.exe", {}};
  for (int i = 0; i < 100; ++i) repeat.members.push_back({"a.exe", "MZ junk " + std::to_string(i)});
  repeat.members.push_back({"a.exe", trojan_});
  ways.push_back(repeat);
  // With the trojan as member 30,001, this also fails if the default member limit is ever set
  // below that count.
  Way many{"30,000 tiny members, then the trojan", {}};
  for (int i = 0; i < 30000; ++i) many.members.push_back({"m" + std::to_string(i) + ".exe", "MZ" + std::to_string(i)});
  many.members.push_back({"last.exe", trojan_});
  ways.push_back(many);

  int serial = 0;
  for (const Way& w : ways) {
    // serial rises here and is used again for the ARJ file, so both forms of one way share a
    // number: w1.zip and w1.arj.
    const std::string zip = dir_.Write("w" + std::to_string(++serial) + ".zip", TestZip(w.members));
    ExpectFound(zip, "ZIP: " + w.what);
    const std::string arj = dir_.Write("w" + std::to_string(serial) + ".arj", TestArj(w.members));
    ExpectFound(arj, "ARJ: " + w.what);
  }
#ifdef _WIN32
  std::vector<std::string> made = {"hide-repeat.rar", "hide-many.rar", "hide-repeat.cab",
                                   "hide-many.cab"};
  for (size_t i = 0; i < HidingNames().size(); ++i) {
    made.push_back("hide-name" + std::to_string(i) + ".rar");
    // A cabinet is expected only for names of up to 255 characters. The 300 letters plus ".exe"
    // make 304, so index 9 has a RAR fixture alone; 240 plus 4 is 244 and has both.
    if (HidingNames()[i].size() <= 255) made.push_back("hide-name" + std::to_string(i) + ".cab");
  }
  for (const std::string& f : made) ExpectFound(Fixture(f), f);
#endif
}

// Nine members of 60 MB each before the trojan: members are written only as far as the
// fingerprint reads, so the byte cap is never what stops the scan.
TEST_F(ArchiveHidingTest, LargeMembersBeforeTheTrojan) {
  const std::string zeros(60 << 20, '\0');
  // compressBound gives room for the worst case, so a single deflate call with Z_FINISH can take
  // all the input and reach Z_STREAM_END.
  uLongf packed_size = compressBound(static_cast<uLong>(zeros.size()));
  std::string packed(packed_size, '\0');
  z_stream z = {};
  // Negative window bits give raw deflate data without the zlib header and checksum, which is the
  // form ZIP method 8 stores.
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(&packed[0]);
  z.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cut to the bytes really produced before the copies are made; the rest of the buffer is unused
  // room.
  packed.resize(z.total_out);
  deflateEnd(&z);
  // ZIP records the CRC of the unpacked bytes, so it is taken over zeros and not over packed. The
  // data is compressed once and shared by all nine members.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(zeros.data()),
                                                   static_cast<uInt>(zeros.size())));
  std::vector<ZipTestMember> members;
  for (int i = 0; i < 9; ++i)
    members.push_back({"big" + std::to_string(i) + ".exe", packed, 8, 60u << 20, crc});
  members.push_back({"alpha.exe", trojan_});
  ExpectFound(dir_.Write("large.zip", TestZip(members)), "nine 60 MB members, then the trojan");
}

// A cap that ends the unpacking is a problem entry naming the archive, also logged.
TEST_F(ArchiveHidingTest, CapsHitAreProblems) {
  state_.options.logoptions.log = true;
  state_.options.logoptions.filename = state_.localpath + "logfile.txt";
  std::vector<TestMember> members;
  for (int i = 0; i < 60; ++i) members.push_back({"m" + std::to_string(i) + ".exe", "MZ" + std::to_string(i)});
  members.push_back({"alpha.exe", trojan_});
  archive::ExtractLimits limits;
  limits.member_bytes = kFingerprintHead;
  // There are 61 members and the trojan is the last. Unpacking stops after m49.exe, so the right
  // outcome is no find and one problem entry that names the limit of 50.
  limits.members = 50;
  for (const std::string& bytes : {TestZip(members), TestArj(members)}) {
    const std::string path = dir_.Write("capped.bin", bytes);
    const Outcome o = Scan(path, &limits);
    EXPECT_TRUE(o.finds.empty());
    EXPECT_EQ(o.problems,
              std::vector<std::string>{"PROBLEM: Could not scan every member: archive not fully "
                                       "examined (more than 50 members to unpack)."});
    // The problem entry leaves out the path, so the log is searched for the line that joins path
    // and message.
    EXPECT_NE(dir_.Read(state_.options.logoptions.filename).find(path + ": Could not scan"),
              std::string::npos);
  }
  // A method the scan cannot unpack is named.
  const std::string ppmd = dir_.Write("ppmd.zip", TestZip(std::vector<ZipTestMember>{
                                                      {"alpha.exe", "x", 98, 40000, 0}}));
  // Method 98 alone must cause the entry, so the member's data is just a placeholder byte, with a
  // made-up size and a CRC of 0. The default limits apply here, which leaves the method as the
  // only reason given.
  EXPECT_EQ(Scan(ppmd).problems,
            std::vector<std::string>{"PROBLEM: Could not scan every member: archive not fully "
                                     "examined (member alpha.exe is packed with method 98 "
                                     "(PPMd))."});
}

}  // namespace
}  // namespace tarnex
