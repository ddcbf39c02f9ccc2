// Test helper: a scan observer that records what the scan window would show (its facts mapped as
// the window maps them), one "Kind:value" line per call, and answers confirmations with `answer`.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "scan/scan_observer.h"
#include "scan/scan_texts.h"

namespace tarnex {

// Facts reach the inherited mapper, which calls back into the display methods overridden here, so
// `events` keeps the order of the window's updates. Animation and archive gauge calls have no
// override here and add no line of their own.
class Recorder : public TMappedScanObserver {
 public:
  void SetStatus(bool busy, const std::string& text) override {
    Add(std::string("Status:") + (busy ? "busy:" : "ready:") + text);
  }
  void FoundListAdd(const std::string& name) override { Add("Found:" + name); }
  void OpenScanWindow() override { Add("Open"); }
  void ShowWindows() override { Add("Show"); }
  void SetMainWindowEnabled(bool on) override { Add(on ? "Main:on" : "Main:off"); }
  void CloseMainWindow() override { Add("CloseMain"); }
  void SetFileInfo(const std::string& t) override { Add("FileInfo:" + t); }
  void SetGaugeMax(int m) override { Add("GaugeMax:" + std::to_string(m)); }
  void SetGaugePos(int p) override { Add("GaugePos:" + std::to_string(p)); }
  // Counts calls, whatever their amount, and stays out of `events`, so a long scan does not bury
  // the other lines. A new gauge maximum does not reset the count: it runs on through counting,
  // walking and items.
  void StepGauge(int) override { ++steps; }
  void SetFilesScanned(const std::string& t) override { Add("Files:" + t); }
  void SetElapsedTime(const std::string& t) override { Add("Elapsed:" + t); }
  void SetTimeLeft(const std::string& t) override { Add("Left:" + t); }
  // Keeps the first line only; an empty block makes at() throw std::out_of_range.
  void ProblemBlock(const std::vector<std::string>& lines) override {
    Add("Problem:" + lines.at(0));
  }
  void SetStopCaption(const std::string& c) override { Add("Caption:" + c); }
  void EnableFoundButtons() override { Add("Buttons"); }
  // The question is recorded before the answer is given, so a refused one shows in `events` too.
  bool Confirm(const std::string& q) override {
    Add("Ask:" + q);
    return answer;
  }
  void OpenProblemLog(const std::string& p) override { Add("OpenLog:" + p); }
  void CleanAll() override { Add("CleanAll"); }

  // Matches the whole line: "GaugePos:1" does not find "GaugePos:10".
  bool Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
  // rfind from position 0 can match only at the start of a line; matches keep their recorded
  // order.
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

  std::vector<std::string> events;
  int steps = 0;
  bool answer = false;

 protected:
  void Add(const std::string& e) { events.push_back(e); }
};

}  // namespace tarnex
