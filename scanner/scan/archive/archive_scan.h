// The archive scan: a file's archive members are unpacked into a fresh temporary folder and
// fingerprinted; a known trojan among them files the archive itself as the find.
//
//   TArchiveScan archives(state, observer);   // member masks set as at start-up
//   archives.Install(engine);                 // the engine's ArchiveScan hook calls ScanArchive
//   archives.BeginScan();                     // at the start of each scan: notices once per scan
//
// ScanArchive(engine, path) never reports to its caller; failures end it quietly. It detects the
// kind, swaps every extractor's masks for "*.*" while the option scanstealth is on (and restores
// them on every path), unpacks the selected members with the reader of the kind into
// temporary folder + "tx$" + 1001..1999, each only as far as the fingerprint reads, examines
// each member as soon as it is unpacked (its head fingerprinted in memory by the file rule, or,
// with a member limit beyond that, its file examined and removed), counts them in filestotal
// and filesdone,
// files the last trojan matched through TScanEngine::AddFind, and removes the folder whatever
// happened. A member whose name cannot be used is written under a substitute that keeps its
// extension. When the archive was not fully examined (a cap on the work reached, a member that
// cannot be unpacked or written) the archive is a problem entry, "... archive not fully
// examined (why)", logged and shown; a stop request is not such a problem. It
// reports the archive facts (scan_observer.h: checked, entered, the members (each of the first
// ten, then every hundredth), the archive's percent when it changes, cancelled, left), lets
// messages run at the reader's progress events (every 100 entries and inside large members) and
// after the members it names, and cancels the unpacking when stopflag is set.
// RAR, ACE and cabinet archives need an outside library; when it cannot be loaded the archive
// is not unpacked and the session log says why, once per kind and scan; NotExamined hears of
// every such archive.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "scan/archive/archive_reader.h"
#include "scan/engine_state.h"
#include "scan/fingerprint.h"
#include "scan/scan_engine.h"
#include "scan/scan_observer.h"

namespace tarnex {

// The member masks every extractor receives at start-up (16, in this order).
extern const char* const kArchiveMasks[16];

class TArchiveScan {
 public:
  enum Extractor { kZipExtractor, kRarExtractor, kAceExtractor, kArjExtractor, kCabExtractor };
  static constexpr int kExtractors = 5;
  using ReaderMaker =
      std::function<std::unique_ptr<archive::ArchiveReader>(archive::ArchiveKind, std::string*)>;

  TArchiveScan(TEngineState& state, TScanObserver& observer);

  void Install(TScanEngine& engine);
  void BeginScan() { noticed_.clear(); }
  void ScanArchive(TScanEngine& engine, const std::string& path);

  // The extractor of a kind, or -1 for a kind this scan does not unpack.
  static int ExtractorOf(archive::ArchiveKind kind);

  std::vector<std::string> masks[kExtractors];
  archive::ExtractLimits limits;
  // Parent of the temporary folders, ending in a separator: the system's temporary folder.
  std::string tempdir;
  // Makes the reader of a kind (the real readers by default).
  ReaderMaker make_reader;
  // Called for every archive whose reader cannot be made (its library is missing), with why;
  // the console scanner counts them.
  std::function<void(const std::string& path, const std::string& why)> NotExamined;
  // Members written per archive at most (each only as far as the fingerprint reads).
  static constexpr int kMaxMembers = 100000;

 private:
  class Events;
  std::string MakeTempFolder();
  void MatchFile(const std::string& file, Fingerprinter& fingerprinter, int* trojan);
  void MatchFingerprint(const std::string& fingerprint, int* trojan);
  void ScanFolder(const std::string& folder, Fingerprinter& fingerprinter, int* trojan);

  TEngineState& state_;
  TScanObserver& observer_;
  std::set<int> noticed_;
  std::mt19937 random_;
};

}  // namespace tarnex
