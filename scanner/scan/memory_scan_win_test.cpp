// The memory scan against real running programs: the stand-ins memory_standin_window.exe (closes
// on request) and memory_standin_nowindow.exe (no window; ignores the request), built beside this
// test.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/exe_query.h"
#include "platform/process_list.h"
#include "platform/win_handles.h"
#include "scan/fingerprint.h"
#include "scan/memory_scan.h"
#include "scan/scan_engine.h"
#include "scan/scan_test_files.h"
#include "scan/scan_test_recorder.h"

namespace tarnex {
namespace {

std::string Fingerprint(const std::string& path) {
  std::string fp;
  EXPECT_TRUE(FileFingerprint(path, fp)) << path;
  return fp;
}

std::string BaseName(const std::string& path) {
  return path.substr(path.find_last_of('\\') + 1);
}

// A running stand-in; killed at the end of the test if it is still running.
class Standin {
 public:
  explicit Standin(const std::string& exe) : path(exe) {
    static int serial = 0;
    const std::string event_name = "TarnexStandinReady" + std::to_string(GetCurrentProcessId()) +
                                   "_" + std::to_string(serial++);
    platform::KernelHandle ready(CreateEventA(nullptr, TRUE, FALSE, event_name.c_str()));
    std::string cmdline = "\"" + exe + "\" " + event_name;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(exe.c_str(), &cmdline[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
      ADD_FAILURE() << "cannot start " << exe << ": " << GetLastError();
      return;
    }
    CloseHandle(pi.hThread);
    process_.reset(pi.hProcess);
    pid = pi.dwProcessId;
    EXPECT_EQ(WaitForSingleObject(ready.get(), 20000), WAIT_OBJECT_0) << exe << " never got ready";
  }
  ~Standin() {
    if (process_ && Running()) TerminateProcess(process_.get(), 9);
  }
  bool Running() const {
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
  }

  std::string path;
  DWORD pid = 0;

 private:
  platform::KernelHandle process_;
};

class MemoryScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = platform::ProgramDirectory();
    window_exe_ = bin_ + "memory_standin_window.exe";
    nowindow_exe_ = bin_ + "memory_standin_nowindow.exe";
    state_.localpath = dir_.root() + "\\";
    state_.options.logoptions.filename = state_.localpath + "logfile.txt";
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    cwd_ = cwd;
  }
  void TearDown() override { SetCurrentDirectoryA(cwd_.c_str()); }

  void AddTrojan(const std::string& name, const std::vector<std::string>& fingerprints) {
    ttrojanrec& t = state_.trojans.trojan[state_.trojans.count++];
    t.name = name;
    for (const std::string& fp : fingerprints) t.fingerprints[t.fingerprintcount++] = fp;
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    std::ifstream in(state_.options.logoptions.filename);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line.substr(line.find("] ") + 2));
    }
    return out;
  }

  TempDir dir_;
  TEngineState state_;
  Recorder observer_;
  std::string bin_, window_exe_, nowindow_exe_, cwd_;
};

TEST_F(MemoryScanTest, StandinsAndTheTestHaveFingerprintsOfTheirOwn) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string a = Fingerprint(window_exe_), b = Fingerprint(nowindow_exe_),
                    c = Fingerprint(self);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(b, c);
}

TEST_F(MemoryScanTest, OnlyTheFirstFingerprintMakesATrojanProgram) {
  const std::string fp = Fingerprint(window_exe_);
  AddTrojan("NoPrints", {});
  AddTrojan("Second", {"0123456789ABCDEF0123456789ABCDEF", fp});
  EXPECT_FALSE(IsTrojanProgram(state_, window_exe_));
  AddTrojan("First", {fp});
  EXPECT_TRUE(IsTrojanProgram(state_, window_exe_));
  EXPECT_FALSE(IsTrojanProgram(state_, nowindow_exe_));
  EXPECT_FALSE(IsTrojanProgram(state_, bin_ + "no such program.exe"));
  EXPECT_FALSE(IsTrojanProgram(state_, dir_.Write("empty.exe", "")));
}

// Both lists see this test's own process: the psapi list with the program's full path, the
// tool-help list with the program file as the snapshot gives it.
TEST_F(MemoryScanTest, BothListsShowThisProcess) {
  char self[MAX_PATH];
  const std::string path(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
  for (int variant : {1, 2}) {
    SCOPED_TRACE(variant);
    bool ok = false;
    const std::vector<platform::TProcessEntry> list =
        variant == 2 ? platform::ListProcessesPsapi(&ok) : platform::ListProcessesToolhelp(&ok);
    EXPECT_TRUE(ok);
    const auto me = std::find_if(list.begin(), list.end(), [](const platform::TProcessEntry& e) {
      return e.pid == GetCurrentProcessId();
    });
    ASSERT_NE(me, list.end());
    EXPECT_EQ(me->name, BaseName(path));
    if (variant == 2) {
      EXPECT_EQ(me->path, path);
    } else {
      EXPECT_TRUE(me->path == path || me->path == BaseName(path)) << me->path;
    }
  }
}

// Each variant asks the trojan programs to close: the one with a window ends; the one without
// stays after the 5-second wait and the failure is logged; a program matching only a second
// fingerprint is left alone. The tool-help list of Windows NT names programs without their folder,
// so that variant finds them from their own folder as current directory.
TEST_F(MemoryScanTest, ScanMemoryClosesTrojanProgramsThatListen) {
  for (int variant : {2, 1}) {
    SCOPED_TRACE(variant);
    for (const char* scenario : {"closes", "ignores", "second print"}) {
      SCOPED_TRACE(scenario);
      const std::string which = scenario == std::string("ignores") ? nowindow_exe_ : window_exe_;
      state_.trojans.Clear();
      if (scenario == std::string("second print"))
        AddTrojan("Other", {"0123456789ABCDEF0123456789ABCDEF", Fingerprint(which)});
      else
        AddTrojan("Standin", {Fingerprint(which)});
      DeleteFileA(state_.options.logoptions.filename.c_str());
      SetCurrentDirectoryA(variant == 1 ? bin_.c_str() : dir_.root().c_str());
      Standin standin(which);
      ASSERT_TRUE(standin.Running());
      observer_.events.clear();
      observer_.steps = 0;

      ScanMemory(state_, observer_, variant);

      const std::vector<std::string> log = Log();
      if (scenario == std::string("second print")) {
        EXPECT_TRUE(log.empty()) << log.front();
        EXPECT_TRUE(standin.Running());
        continue;
      }
      ASSERT_GE(log.size(), 1u);
      EXPECT_TRUE(log[0] == "Removing " + which + " from active memory." ||
                  log[0] == "Removing " + BaseName(which) + " from active memory.")
          << log[0];
      if (scenario == std::string("closes")) {
        EXPECT_EQ(log.size(), 1u);
        EXPECT_FALSE(standin.Running());
      } else {
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1], "Could not remove process: 258");
        EXPECT_TRUE(standin.Running());
      }
      ASSERT_EQ(observer_.Starting("GaugeMax:").size(), 1u);
      EXPECT_EQ(observer_.Starting("GaugeMax:")[0], "GaugeMax:" + std::to_string(observer_.steps));
      EXPECT_GE(observer_.steps, 2);
    }
  }
}

// A process id that names no process cannot be opened: false, with the system's error.
TEST_F(MemoryScanTest, CloseProcessOfNoProcessFails) {
  uint32_t error = 0;
  EXPECT_FALSE(platform::CloseProcess(0xFFFFFFF0u, &error));
  EXPECT_NE(error, 0u);
}

// The drive scan runs the memory scan through the engine's hook before it counts any file.
TEST_F(MemoryScanTest, DriveScanRunsTheMemoryScanFirst) {
  AddTrojan("Standin", {Fingerprint(window_exe_)});
  state_.platform = platform::SystemPlatformId();
  SetCurrentDirectoryA(bin_.c_str());
  Standin standin(window_exe_);
  ProblemList problems;
  TScanEngine engine(state_, observer_, problems);
  UseMemoryScan(engine, state_, observer_);
  state_.drives = "";
  engine.StartDriveScan();
  EXPECT_FALSE(standin.Running());
  const std::vector<std::string> log = Log();
  const auto at = [&](const std::string& prefix) {
    return std::find_if(log.begin(), log.end(),
                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
           log.begin();
  };
  EXPECT_LT(at("Scanning active memory..."), at("Removing "));
  EXPECT_LT(at("Removing "), at("Active memory scan complete."));
  EXPECT_LT(at("Active memory scan complete."), static_cast<long>(log.size()));
}

}  // namespace
}  // namespace tarnex
