// Test helpers for the clean engine and the start-up file repair under Wine: the real Windows
// folder, whole files, the registry's pending renames, a recording observer.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "clean/clean_engine.h"
#include "scan/scan_texts.h"

namespace tarnex {

std::string WinDir();  // ends in a backslash
std::string SysDir();  // ends in a backslash
std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& content);
bool Exists(const std::string& path);
DWORD Attributes(const std::string& path);
std::string ShortPath(const std::string& path);
// An empty folder of the test's own on drive C:, long name with a blank in it.
std::string FreshFolder(const std::string& name);

// PendingFileRenameOperations as the system keeps it: pairs of (source, target or "").
std::vector<std::string> PendingRenames();
// Session-log messages without their "[date time] " prefix.
std::vector<std::string> LogMessages(const std::string& log_path);

// The value text of key in section of an ini file, or "<none>" when the key is missing.
std::string IniValue(const std::string& ini, const std::string& section, const std::string& key);
void SetIniValue(const std::string& ini, const std::string& section, const std::string& key,
                 const std::string& value);
void RemoveIniKey(const std::string& ini, const std::string& section, const std::string& key);

// Holds a file open with the given share mode for its lifetime.
class HeldFile {
 public:
  HeldFile(const std::string& path, DWORD share);
  ~HeldFile();
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// What the scan window shows of a clean run (its facts mapped as the window maps them), the
// problem blocks, messages and questions. The clean facts need no mapper state, so a mapper per
// fact keeps the recorder assignable (a test starts over with a fresh one).
class CleanRecorder : public TCleanObserver {
 public:
  void CleanStarted(const std::string& name, int entries) override {
    TScanWindowMapper(*this).CleanStarted(name, entries);
  }
  void CleanEntryDone() override { TScanWindowMapper(*this).CleanEntryDone(); }
  void CleanCompleted() override { TScanWindowMapper(*this).CleanCompleted(); }
  void SetFileInfo(const std::string& t) override { events.push_back("FileInfo:" + t); }
  void SetGaugeMax(int m) override { events.push_back("GaugeMax:" + std::to_string(m)); }
  void SetGaugePos(int p) override { events.push_back("GaugePos:" + std::to_string(p)); }
  void StepGauge(int by) override { steps += by; }
  void ProblemBlock(const std::vector<std::string>& lines) override {
    blocks.insert(blocks.end(), lines.begin(), lines.end());
  }
  void ShowMessage(const std::string& t) override { events.push_back("Message:" + t); }
  bool Confirm(const std::string& q) override {
    events.push_back("Ask:" + q);
    return answer;
  }
  void OpenProblemLog(const std::string& p) override { events.push_back("OpenLog:" + p); }
  void LetMessagesRun() override { events.push_back("Messages"); }

  std::vector<std::string> events;
  std::vector<std::string> blocks;
  int steps = 0;
  bool answer = false;
};

}  // namespace tarnex
