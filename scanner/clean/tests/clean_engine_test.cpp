// The clean engine against the prefix's real registry, win.ini, system.ini, start-up files and
// pending renames (in a throwaway copy of the prefix: clean_restart_test.sh).
#include "clean/clean_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "clean/startup_repair.h"
#include "clean_test_util.h"
#include "platform/exe_query.h"
#include "platform/win_handles.h"

namespace tarnex {
namespace {

// The leading backslash is part of the key form that the records carry. kRunKey lies below this
// key, so deleting kKey clears both.
constexpr char kKey[] = "\\Software\\Tarnex Clean Test";
constexpr char kRunKey[] = "\\Software\\Tarnex Clean Test\\Run";

// The real registry, except that it refuses to delete values: Wine's registry never refuses, and
// the clean must still report what it could not remove.
class RefusingRegistry : public platform::Registry {
 public:
  // Everything except DeleteValue is passed on, so the engine sees the same keys and values that a
  // test writes through the real registry.
  platform::Registry& real = platform::SystemRegistry();
  bool ReadString(uint32_t r, const std::string& k, const std::string& n, std::string* v) override {
    return real.ReadString(r, k, n, v);
  }
  bool WriteString(uint32_t r, const std::string& k, const std::string& n,
                   const std::string& v) override {
    return real.WriteString(r, k, n, v);
  }
  // The value stays where it is and only failure is reported, which lets a clean meet one refusal
  // after another.
  bool DeleteValue(uint32_t, const std::string&, const std::string&) override { return false; }
  bool DeleteKey(uint32_t r, const std::string& k) override { return real.DeleteKey(r, k); }
  bool KeyExists(uint32_t r, const std::string& k) override { return real.KeyExists(r, k); }
  std::vector<std::string> ValueNames(uint32_t r, const std::string& k) override {
    return real.ValueNames(r, k);
  }
};

// Only kHkeyCurrentUser sets a root and its name; with the default 0, as file and rename entries
// use it, the record keeps its own initial root fields.
tcleanrec Entry(uint8_t id, std::string primary, std::string secondary = "", uint32_t root = 0) {
  tcleanrec e;
  e.cleanid = id;
  e.primary = std::move(primary);
  e.secondary = std::move(secondary);
  if (root == kHkeyCurrentUser) {
    e.rootkey = root;
    e.rootname = "HKEY_CURRENT_USER";
  }
  return e;
}

// Writes a value that is not text, which the WriteString used elsewhere cannot do. The key name
// loses its leading backslash because RegCreateKeyExA expects a path relative to the root.
void SetBinary(const std::string& key, const std::string& name, const std::string& bytes) {
  HKEY raw = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str() + 1, 0, nullptr, 0, KEY_WRITE, nullptr, &raw,
                  nullptr);
  platform::RegKey k(raw);
  RegSetValueExA(k.get(), name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
}

// Each test gets its own folder for trojan files, session log and problem log, but the Windows
// folder, the system folder and the registry are the real ones. What one test leaves there is seen
// by the next, so SetUp clears the start-up files and the test key before the body runs.
class CleanEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    state_.localpath = dir_;
    state_.windir = WinDir();
    state_.sysdir = SysDir();
    state_.platform = platform::SystemPlatformId();
    state_.options.logoptions.filename = dir_ + "logfile.txt";
    // Attributes go first, because DeleteFileA refuses a read-only file; for a file that does not
    // exist both calls just fail.
    for (const std::string& f : StartupFiles(state_.windir)) {
      SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(f.c_str());
    }
    reg_.DeleteKey(kHkeyCurrentUser, kKey);
  }
  void TearDown() override { reg_.DeleteKey(kHkeyCurrentUser, kKey); }

  // Appends a record and raises the counts as it fills it. Tests that clean in a loop clear the
  // list first, so their records start again at index 0 and carry no mark from an earlier clean.
  void AddRecord(const std::string& name, bool remote, const std::vector<tcleanrec>& entries) {
    tcleanlistrec& r = state_.cleanlist.recs[state_.cleanlist.count++];
    r.name = name;
    r.remote = remote;
    for (const tcleanrec& e : entries) r.entries[r.count++] = e;
  }
  // The "CLEAN: " lines of the session log.
  std::vector<std::string> CleanLines() const {
    // rfind with position 0 is a test for the prefix: "CLEAN: Cleaning Evil" is kept, the plain
    // line "Cleaning Evil" is not.
    std::vector<std::string> out;
    for (const std::string& m : LogMessages(state_.options.logoptions.filename))
      if (m.rfind("CLEAN: ", 0) == 0) out.push_back(m);
    return out;
  }
  std::string File(const std::string& name, const std::string& body = "MZ test trojan") {
    WriteAll(dir_ + name, body);
    return dir_ + name;
  }

  std::string dir_;
  TEngineState state_;
  CleanRecorder obs_;
  ProblemList problems_;
  platform::Registry& reg_ = platform::SystemRegistry();
};

// Removing the file also takes it out of win.ini, system.ini and the DOS start-up files: by its
// full path and short path, as whole entries only, and by its bare name only when it lies in the
// Windows or the system folder (where Windows finds a bare name). With backup on, the file is kept
// as path + ".zi3".
TEST_F(CleanEngineTest, LocalFileIsTakenOutOfTheStartupPlacesThatNameIt) {
  const std::string winini = state_.windir + "win.ini";
  const std::string sysini = state_.windir + "system.ini";
  const std::vector<std::string> startup = StartupFiles(state_.windir);
  const std::string elsewhere = dir_ + "evil trojan.exe";
  const std::string in_sysdir = state_.sysdir + "plorer.exe";
  const std::string fake_shell = dir_ + "explorer.exe";
  const std::string in_windir = state_.windir + "tnxevil.exe";
  struct Case {
    const char* what;
    std::string path;
    bool backup;
    // Before and after: win.ini run and load, system.ini drivers and shell ("{short}" stands for
    // the file's short path), config.sys, autoexec.bat, winstart.bat.
    std::vector<std::string> before, after;
  } cases[] = {
      {"elsewhere: full and short path go, the bare name stays",
       elsewhere,
       false,
       {elsewhere + " other.exe", "{short}", "a.drv evil trojan.exe", "Explorer.exe",
        "DEVICE=" + elsewhere + "\r\nFILES=40\r\n", "evil trojan.exe /q\r\n",
        "rem nothing here\r\n"},
       {" other.exe", "", "a.drv evil trojan.exe", "Explorer.exe", "FILES=40\r\n",
        "evil trojan.exe /q\r\n", "rem nothing here\r\n"}},
      {"elsewhere, backup",
       elsewhere,
       true,
       {"a.exe \"" + elsewhere + "\",b.exe", elsewhere + " x.exe", "", "Explorer.exe",
        "INSTALL={short} /q\r\n", "call " + elsewhere + "\r\n", ""},
       {"a.exe \"\",b.exe", " x.exe", "", "Explorer.exe", "", "", ""}},
      // The shell keeps the real explorer.exe when a trojan named plorer.exe follows it; a
      // config.sys line holding the name only inside another file name stays.
      {"system folder: plorer.exe after the shell",
       in_sysdir,
       false,
       {"plorer.exe", "xplorer.exe", "plorer.exe,a.drv", "explorer.exe " + in_sysdir,
        "INSTALL=" + state_.windir + "explorer.exe\r\nDEVICE=plorer.exe\r\n",
        "PLORER.EXE\r\n" + state_.windir + "plorer.exe\r\n", "rem explorer.exe\r\n"},
       {"", "xplorer.exe", ",a.drv", "explorer.exe",
        "INSTALL=" + state_.windir + "explorer.exe\r\n",
        "PLORER.EXE\r\n" + state_.windir + "plorer.exe\r\n", "rem explorer.exe\r\n"}},
      // A fake explorer.exe outside the system folders: the real shell entry stays.
      {"elsewhere: a fake explorer.exe",
       fake_shell,
       false,
       {"explorer.exe", "", "", "explorer.exe " + fake_shell, "shell=explorer.exe\r\n",
        "explorer.exe\r\n", ""},
       {"explorer.exe", "", "", "explorer.exe", "shell=explorer.exe\r\n", "explorer.exe\r\n",
        ""}},
      {"Windows folder: the bare name goes too",
       in_windir,
       false,
       {"tnxevil.exe other.exe", "", "", "Explorer.exe", "", "tnxevil.exe /q\r\necho on\r\n",
        "notnxevil.exe\r\n"},
       {" other.exe", "", "", "Explorer.exe", "", "echo on\r\n", "notnxevil.exe\r\n"}},
  };
  // The order matches before[0] to before[3]; the three start-up files follow at 4 to 6.
  const std::pair<std::string, std::string> keys[] = {{winini, "run"},
                                                      {winini, "load"},
                                                      {sysini, "drivers"},
                                                      {sysini, "shell"}};
  const auto section = [&](const std::string& ini) { return ini == winini ? "windows" : "boot"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(c.path, "MZ body");
    // The trojan is read-only, hidden and system, so removing it works only if these attributes do
    // not get in the way.
    SetFileAttributesA(c.path.c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // A .zi3 file left over would block the backup rename.
    DeleteFileA((c.path + ".zi3").c_str());
    // The short path has to be asked for while the file exists; after the clean there is nothing
    // to take it from.
    const std::string short_path = ShortPath(c.path);
    const auto fill = [&](std::string text) {
      for (size_t at; (at = text.find("{short}")) != std::string::npos;)
        text.replace(at, 7, short_path);
      return text;
    };
    for (int i = 0; i < 4; ++i)
      SetIniValue(keys[i].first, section(keys[i].first), keys[i].second, fill(c.before[i]));
    for (int i = 0; i < 3; ++i) WriteAll(startup[i], fill(c.before[4 + i]));
    state_.options.backup = c.backup;
    // All cases use the name Evil. Without the clear, the second case would find a record already
    // marked as cleaned and do nothing.
    state_.cleanlist.Clear();
    obs_ = CleanRecorder();
    AddRecord("Evil", false, {Entry(kCleanFile, c.path)});
    TCleanEngine(state_, obs_, problems_).CleanTrojan("Evil");

    EXPECT_FALSE(Exists(c.path));
    EXPECT_EQ(Exists(c.path + ".zi3"), c.backup);
    if (c.backup) {
      EXPECT_EQ(ReadAll(c.path + ".zi3"), "MZ body");
    }
    // Only the entry's own text may go from a value. In the backup case the quoted path between
    // a.exe and b.exe leaves its empty quotes, the comma and both neighbours.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(IniValue(keys[i].first, section(keys[i].first), keys[i].second), c.after[i])
          << keys[i].second << ": " << fill(c.before[i]);
    // Whole lines go here. In the system folder case DEVICE=plorer.exe goes because "=" opens an
    // entry; the INSTALL line stays as an x stands before the name, PLORER.EXE stays because case
    // counts, and the copy in the Windows folder stays because a backslash stands before it.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadAll(startup[i]), c.after[4 + i]) << startup[i];
    EXPECT_TRUE(problems_.lines.empty());
    EXPECT_EQ(obs_.events, (std::vector<std::string>{"FileInfo:Evil", "GaugeMax:1", "GaugePos:0",
                                                     "FileInfo:Clean completed"}));
    EXPECT_EQ(obs_.steps, 1);
    // The backup may still be read-only after the rename, and DeleteFileA would then fail.
    SetFileAttributesA((c.path + ".zi3").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA((c.path + ".zi3").c_str());
  }
  const std::vector<std::string> lines = CleanLines();
  // The session log runs through all cases: five cleans with two lines each give ten.
  EXPECT_EQ(lines.size(), 2 * std::size(cases));
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], "CLEAN: Cleaning Evil");
    EXPECT_EQ(lines[i + 1], "CLEAN: Cleaning ID = 1, Local File");
  }
}

// Every action that fails, and every remote registry entry, adds its block; each "CLEAN: " line
// and each block text once.
TEST_F(CleanEngineTest, EveryFailureAddsItsBlock) {
  const std::string kept = dir_ + "kept.exe";
  const std::string missing = dir_ + "missing.exe";
  RefusingRegistry refusing;
  const std::string config_sys = StartupFiles(state_.windir)[0];
  // Lives outside the table because a setup fills it and the loop releases it after the clean.
  std::unique_ptr<HeldFile> held;  // a file another program holds during the case's clean
  // The setups capture by reference and run in the loop, not while the table is built, so each
  // arranges its files just before its own clean.
  struct Case {
    const char* what;
    bool remote;
    tcleanrec entry;
    std::function<void()> setup;
    std::vector<std::string> clean_lines;  // after "CLEAN: Cleaning T"
    std::vector<std::string> block;        // after the name line
    platform::Registry* registry = nullptr;
  } cases[] = {
      {"file kept: its .zi3 copy exists",
       false,
       Entry(kCleanFile, kept),
       [&] {
         // With backup on, removal means renaming to kept.exe.zi3, and that name is taken.
         state_.options.backup = true;
         File("kept.exe");
         File("kept.exe.zi3");
       },
       {"CLEAN: Cleaning ID = 1, Local File"},
       {kept, "PROBLEM: Could not remove file.",
        "SOLUTION: Reboot to allow Windows to remove the file.", ""}},
      {"config.sys cannot be read",
       false,
       Entry(kCleanFile, missing),
       [&] {
         // One entry, two blocks. missing.exe does not exist, so the removal fails first; then
         // config.sys exists but cannot be opened, which makes RemoveStartupLines return false and
         // adds the second block.
         WriteAll(config_sys, "missing.exe\r\n");
         held = std::make_unique<HeldFile>(config_sys, 0);  // closed to everyone
       },
       {"CLEAN: Cleaning ID = 1, Local File"},
       {missing, "PROBLEM: Could not remove file.",
        "SOLUTION: Reboot to allow Windows to remove the file.", "", "T", missing,
        "PROBLEM: Could not remove line from system files.",
        "SOLUTION: Check CONFIG.SYS and AUTOEXEC.BAT for this file and remove the line.", ""}},
      {"value not removable",
       false,
       Entry(kCleanRegistryValues, "evil.exe", kRunKey, kHkeyCurrentUser),
       [&] {
         // Both values name evil.exe, in different case, and neither can be deleted, so two equal
         // blocks are expected. When a deletion succeeds the walk stops at once, as
         // LocalRegistryAndRenameActions shows.
         reg_.WriteString(kHkeyCurrentUser, kRunKey, "a", "c:\\evil.exe");
         reg_.WriteString(kHkeyCurrentUser, kRunKey, "b", "EVIL.EXE /s");
       },
       {"CLEAN: Cleaning ID = 2, Local Registry"},
       // The walk goes on after a value that could not be deleted.
       {"HKEY_CURRENT_USER\\Software\\Tarnex Clean Test\\Run\\evil.exe",
        "PROBLEM: Could not remove key data.",
        "SOLUTION: Check for and remove listed registry data manually.", "", "T",
        "HKEY_CURRENT_USER\\Software\\Tarnex Clean Test\\Run\\evil.exe",
        "PROBLEM: Could not remove key data.",
        "SOLUTION: Check for and remove listed registry data manually.", ""},
       &refusing},
      {"a whole root is never deleted",
       false,
       Entry(kCleanRegistryKey, "\\", "", kHkeyCurrentUser),
       [] {},
       {"CLEAN: Cleaning ID = 3, Local Registry"},
       {"HKEY_CURRENT_USER\\", "PROBLEM: Could not remove key.",
        "SOLUTION: Check for and remove listed registry key manually.", ""}},
      {"rename target exists",
       false,
       Entry(kCleanRename, dir_ + "old.exe", dir_ + "new.exe"),
       [&] {
         File("old.exe");
         File("new.exe");
       },
       {"CLEAN: Cleaning ID = 5, Local Rename"},
       {dir_ + "old.exe to " + dir_ + "new.exe", "PROBLEM: Could not rename file.",
        "SOLUTION: Reboot to allow Windows to rename the file.", ""}},
      {"key of the value missing",
       false,
       Entry(kCleanRegistryAdd, "explorer.exe", kRunKey, kHkeyCurrentUser),
       [] {},
       {"CLEAN: Cleaning ID = 6, Local Registry Add Value"},
       {"HKEY_CURRENT_USER\\Software\\Tarnex Clean Test\\Run\\explorer.exe",
        "PROBLEM: Could not set value.",
        "SOLUTION: Check for and change the listed registry entry manually.", ""}},
      {"remote file missing",
       true,
       Entry(kCleanFile, missing),
       [] {},
       {"CLEAN: Cleaning ID = 1, Remote File", "CLEAN: Cleaning ID = 1, Finished"},
       {missing, "PROBLEM: Could not remove remote file.",
        "SOLUTION: Remove the file manually on the remote computer.", ""}},
      {"remote values",
       true,
       Entry(kCleanRegistryValues, "evil.exe", kRunKey, kHkeyCurrentUser),
       [] {},
       {"CLEAN: Cleaning ID = 2, Remote Registry - Aborted"},
       {"HKEY_CURRENT_USER\\Software\\Tarnex Clean Test\\Run\\evil.exe",
        "PROBLEM: Cannot fix remote registries.",
        "SOLUTION: Check for and remove listed registry entry manually on the remote machine.",
        ""}},
      {"remote key",
       true,
       Entry(kCleanRegistryKey, kRunKey, "", kHkeyCurrentUser),
       [] {},
       {"CLEAN: Cleaning ID = 3, Remote Registry - Aborted"},
       {"HKEY_CURRENT_USER\\Software\\Tarnex Clean Test\\Run",
        "PROBLEM: Cannot fix remote registries.",
        "SOLUTION: Check for and remove listed registry entry manually on the remote machine.",
        ""}},
      {"remote default value",
       true,
       Entry(kCleanRegistryAdd, "explorer.exe", kRunKey, kHkeyCurrentUser),
       [] {},
       {"CLEAN: Cleaning ID = 6, Remote Registry - Aborted"},
       {"HKEY_CURRENT_USER\\Software\\Tarnex Clean Test\\Run\\explorer.exe",
        "PROBLEM: Cannot fix remote registries.",
        "SOLUTION: Check for and change the listed registry entry manually on the remote machine.",
        ""}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(state_.options.logoptions.filename.c_str());
    state_.cleanlist.Clear();
    // Must come before setup: the first case switches backup on, and it would otherwise stay on
    // for the later ones.
    state_.options.backup = false;
    problems_.Clear();
    obs_ = CleanRecorder();
    c.setup();
    AddRecord("T", c.remote, {c.entry});
    {
      TCleanEngine engine(state_, obs_, problems_,
                          c.registry ? *c.registry : platform::SystemRegistry());
      engine.CleanTrojan("T");
    }
    // The handle has to go before config.sys is deleted below, since it is held without sharing.
    held.reset();
    std::vector<std::string> lines{"CLEAN: Cleaning T"};
    lines.insert(lines.end(), c.clean_lines.begin(), c.clean_lines.end());
    EXPECT_EQ(CleanLines(), lines);
    // The name line of the first block is added here; a case expecting two blocks spells out the
    // second "T" itself.
    std::vector<std::string> block{"T"};
    block.insert(block.end(), c.block.begin(), c.block.end());
    EXPECT_EQ(problems_.lines, block);
    EXPECT_EQ(obs_.blocks, block);
    EXPECT_TRUE(problems_.flag);
    // Needed between cases too: "key of the value missing" relies on the Run key from "value not
    // removable" being gone.
    reg_.DeleteKey(kHkeyCurrentUser, kKey);
    DeleteFileA(config_sys.c_str());
  }
}

// A file that could not be removed or renamed is handed to the next restart the way the platform
// does it, and a win.ini line naming it still goes.
TEST_F(CleanEngineTest, WhatCannotBeDoneNowIsScheduledForTheRestart) {
  // The file cannot be moved to its backup name and the rename source cannot take its target name,
  // because both targets exist already.
  const std::string stuck = File("stuck trojan.exe");
  File("stuck trojan.exe.zi3");
  const std::string from = File("rename source.dll");
  const std::string to = File("rename target.dll");
  const std::string winini = state_.windir + "win.ini";
  SetIniValue(winini, "windows", "run", stuck);
  state_.options.backup = true;
  // The pending list and wininit.ini belong to the whole system and may hold entries already, so
  // both are noted first and only what is added is judged.
  const std::vector<std::string> pending = PendingRenames();
  const std::string wininit = ReadAll(state_.windir + "wininit.ini");
  AddRecord("Stuck", false, {Entry(kCleanFile, stuck), Entry(kCleanRename, from, to)});
  TCleanEngine(state_, obs_, problems_).CleanTrojan("Stuck");

  // The failed removal does not stop the start-up cleaning: the file is still there, but the run
  // value is empty.
  EXPECT_TRUE(Exists(stuck));
  EXPECT_EQ(IniValue(winini, "windows", "run"), "");
  if (state_.platform == 1) {
    // wininit.ini lines read new name = old name, with nul for a deletion; the [Rename] heading is
    // expected only when nothing was there before.
    EXPECT_EQ(ReadAll(state_.windir + "wininit.ini"),
              (wininit.empty() ? "[Rename]\r\n" : wininit) + "nul=" + ShortPath(stuck) + "\r\n" +
                  ShortPath(to) + "=" + ShortPath(from) + "\r\n");
    EXPECT_EQ(PendingRenames(), pending);
  } else {
    const std::vector<std::string> got = PendingRenames();
    // Each delayed move takes two strings, source and target, so two moves add four. An ASSERT,
    // because the lines below index into these.
    ASSERT_EQ(got.size(), pending.size() + 4);
    EXPECT_EQ(got[pending.size()], "\\??\\" + ShortPath(stuck));
    // An empty target is the system's mark for a deletion.
    EXPECT_EQ(got[pending.size() + 1], "");
    EXPECT_EQ(got[pending.size() + 2], "\\??\\" + ShortPath(from));
    // Searched for, not compared, because the system puts a prefix before the target path.
    EXPECT_NE(got[pending.size() + 3].find(ShortPath(to)), std::string::npos);
    EXPECT_EQ(ReadAll(state_.windir + "wininit.ini"), wininit);
  }
  // An empty line ends each block, so two of them mean one block for the file and one for the
  // rename.
  EXPECT_EQ(std::count(problems_.lines.begin(), problems_.lines.end(), std::string()), 2);
}

// The local registry and rename actions that succeed, and what is skipped silently: missing keys,
// a missing rename source, an empty default value, IDs 4 and unknown ones, values that are not
// text.
TEST_F(CleanEngineTest, LocalRegistryAndRenameActions) {
  const std::string values = std::string(kKey) + "\\Values";
  // Holds the very name searched for, so it survives only because of its type.
  SetBinary(values, "binary", "c:\\evil.exe");
  reg_.WriteString(kHkeyCurrentUser, values, "first", "C:\\WIN\\EVIL.EXE /s");
  reg_.WriteString(kHkeyCurrentUser, values, "second", "evil.exe again");
  reg_.WriteString(kHkeyCurrentUser, values, "other", "notepad.exe");
  const std::string doomed = std::string(kKey) + "\\Doomed";
  // Writing this deep creates Doomed and Sub as well; deleting Doomed then has to take a whole
  // tree.
  reg_.WriteString(kHkeyCurrentUser, doomed + "\\Sub\\Deeper", "x", "1");
  const std::string shell = std::string(kKey) + "\\Shell";
  // The value only makes the key exist; writing a default value into a missing key is reported as
  // a problem.
  reg_.WriteString(kHkeyCurrentUser, shell, "keep", "1");
  const std::string empty_default = std::string(kKey) + "\\EmptyDefault";
  reg_.WriteString(kHkeyCurrentUser, empty_default, "keep", "1");
  const std::string from = File("ro source.dll", "renamed body");
  SetFileAttributesA(from.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  const std::string to = dir_ + "renamed.dll";
  // Never created: cleaning values or a key that is not there adds no problem.
  const std::string gone = std::string(kKey) + "\\Gone";

  AddRecord("Multi", false,
            {Entry(kCleanRegistryValues, "evil.exe", values, kHkeyCurrentUser),
             Entry(kCleanRegistryValues, "evil.exe", gone, kHkeyCurrentUser),
             Entry(kCleanRegistryKey, doomed, "", kHkeyCurrentUser),
             Entry(kCleanRegistryKey, gone, "", kHkeyCurrentUser), Entry(kCleanRename, from, to),
             Entry(kCleanRename, dir_ + "absent.dll", to + "2"),
             Entry(kCleanRegistryAdd, "Explorer.exe", shell, kHkeyCurrentUser),
             Entry(kCleanRegistryAdd, "", empty_default, kHkeyCurrentUser), Entry(kCleanNone, ""),
             Entry(9, "x", "y")});
  TCleanEngine(state_, obs_, problems_).CleanTrojan("Multi");

  // Only the first text value naming the file (in the registry's order) goes; the binary value
  // holding the name is passed over.
  std::vector<std::string> left = reg_.ValueNames(kHkeyCurrentUser, values);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"binary", "other", "second"}));
  EXPECT_FALSE(reg_.KeyExists(kHkeyCurrentUser, doomed));
  EXPECT_FALSE(reg_.KeyExists(kHkeyCurrentUser, gone));
  EXPECT_FALSE(Exists(from));
  EXPECT_EQ(ReadAll(to), "renamed body");
  EXPECT_FALSE(Exists(to + "2"));
  // The preset text would show up if the read reported success without filling v.
  std::string v = "<unset>";
  EXPECT_TRUE(reg_.ReadString(kHkeyCurrentUser, shell, "", &v));
  EXPECT_EQ(v, "Explorer.exe");
  // An entry with an empty text writes nothing, so the default value is still missing and the read
  // fails.
  EXPECT_FALSE(reg_.ReadString(kHkeyCurrentUser, empty_default, "", &v));
  EXPECT_TRUE(problems_.lines.empty());
  EXPECT_FALSE(problems_.flag);
  // Ten entries give eight lines after the heading: kCleanNone and the unknown 9 leave none, while
  // the entries for missing keys and the missing file still log theirs.
  EXPECT_EQ(CleanLines(),
            (std::vector<std::string>{
                "CLEAN: Cleaning Multi", "CLEAN: Cleaning ID = 2, Local Registry",
                "CLEAN: Cleaning ID = 2, Local Registry", "CLEAN: Cleaning ID = 3, Local Registry",
                "CLEAN: Cleaning ID = 3, Local Registry", "CLEAN: Cleaning ID = 5, Local Rename",
                "CLEAN: Cleaning ID = 5, Local Rename",
                "CLEAN: Cleaning ID = 6, Local Registry Add Value",
                "CLEAN: Cleaning ID = 6, Local Registry Add Value"}));
  // The progress counts all ten entries, including the two that do nothing.
  EXPECT_EQ(obs_.steps, 10);
  EXPECT_TRUE(std::find(obs_.events.begin(), obs_.events.end(), "GaugeMax:10") !=
              obs_.events.end());
}

// A remote record removes only the file: no start-up file, registry key or rename is touched.
TEST_F(CleanEngineTest, RemoteRecordRemovesOnlyTheFile) {
  const std::string path = File("remote.exe");
  // A real source with a free target, so the rename would succeed if it were tried.
  const std::string from = File("remote source.dll");
  reg_.WriteString(kHkeyCurrentUser, kRunKey, "a", "remote.exe");
  WriteAll(StartupFiles(state_.windir)[0], "remote.exe\r\n");
  AddRecord("Far", true,
            {Entry(kCleanFile, path),
             Entry(kCleanRegistryValues, "remote.exe", kRunKey, kHkeyCurrentUser),
             Entry(kCleanRegistryKey, kRunKey, "", kHkeyCurrentUser),
             Entry(kCleanRename, from, dir_ + "to.dll")});
  TCleanEngine(state_, obs_, problems_).CleanTrojan("Far");
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(Exists(from));
  EXPECT_EQ(ReadAll(StartupFiles(state_.windir)[0]), "remote.exe\r\n");
  EXPECT_TRUE(reg_.KeyExists(kHkeyCurrentUser, kRunKey));
  // One for the values entry and one for the key entry; the rename gets no such block.
  EXPECT_EQ(std::count(problems_.lines.begin(), problems_.lines.end(),
                       "PROBLEM: Cannot fix remote registries."),
            2);
  // The file entry logs a start and an end, each registry entry one line, the rename none.
  EXPECT_EQ(CleanLines(),
            (std::vector<std::string>{"CLEAN: Cleaning Far", "CLEAN: Cleaning ID = 1, Remote File",
                                      "CLEAN: Cleaning ID = 1, Finished",
                                      "CLEAN: Cleaning ID = 2, Remote Registry - Aborted",
                                      "CLEAN: Cleaning ID = 3, Remote Registry - Aborted"}));
}

TEST_F(CleanEngineTest, SecondCleanOfATrojanChangesNothing) {
  const std::string path = File("twice.exe");
  AddRecord("Twice", false, {Entry(kCleanFile, path)});
  TCleanEngine engine(state_, obs_, problems_);
  engine.CleanTrojan("Twice");
  EXPECT_FALSE(Exists(path));
  // The file is put back so that a second removal would show.
  File("twice.exe");
  obs_.events.clear();
  engine.CleanTrojan("Twice");
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(obs_.events, std::vector<std::string>{"Message:This trojan has already been cleaned."});
  const std::vector<std::string> log = LogMessages(state_.options.logoptions.filename);
  // The plain line is logged by both calls, the "CLEAN: " line only by the one that did the work.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Cleaning Twice"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "CLEAN: Cleaning Twice"), 1);
  // The mark sits in the clean list record, not in the engine, so it outlives the engine that set
  // it.
  EXPECT_TRUE(state_.cleanlist.recs[0].cleaned);
}

// The end of a clean run: problems.log (scan problems first), the session-log line, the question
// (not in a silent clean-all) and the log opened on Yes.
TEST_F(CleanEngineTest, EndOfACleanRun) {
  const std::string log_path = dir_ + "problems.log";
  const std::string question =
      "Ask:There were problems detecting during cleaning, do you wish to view the problem log?";
  const std::string told = "There were problems encountered while cleaning, please see " + log_path;
  struct Case {
    const char* what;
    // silent only holds back the question for CleanAll: the third case is silent and still asks,
    // because it goes through CleanSelected.
    bool all, silent, answer, first_fails, scan_problem;
    std::vector<std::string> asked;  // Ask / OpenLog events
    bool saved;
  } cases[] = {
      {"clean all, first has a problem, yes",
       true,
       false,
       true,
       true,
       true,
       {question, "OpenLog:" + log_path},
       true},
      {"clean all, silent", true, true, true, true, false, {}, true},
      {"clean selected, no", false, true, false, true, false, {question}, true},
      {"no clean problem after a scan problem", true, false, true, false, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileA(log_path.c_str());
    DeleteFileA(state_.options.logoptions.filename.c_str());
    state_.cleanlist.Clear();
    problems_.Clear();
    // Added before the run starts. BeginCleanRun clears the flag, so an older scan problem alone
    // neither saves the log nor asks, as the last case shows.
    if (c.scan_problem) problems_.AddProblem({"c:\\scanned.exe"}, "scan", "look");
    obs_ = CleanRecorder();
    obs_.answer = c.answer;
    state_.options.silent = c.silent;
    const std::vector<std::string> names{"A", "B", "C"};
    for (const std::string& n : names) AddRecord(n, false, {Entry(kCleanFile, File(n + ".exe"))});
    // With backup on, only A fails, since its .zi3 name is taken; B and C are renamed.
    if (c.first_fails) File("A.exe.zi3");
    state_.options.backup = true;
    TCleanEngine engine(state_, obs_, problems_);
    if (c.all)
      engine.CleanAll(names);
    else
      engine.CleanSelected("A");

    std::vector<std::string> asked;
    for (const std::string& e : obs_.events)
      if (e.rfind("Ask:", 0) == 0 || e.rfind("OpenLog:", 0) == 0) asked.push_back(e);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(Exists(log_path), c.saved);
    // The flag is down again after the run, even when problems were found and saved.
    EXPECT_FALSE(problems_.flag);
    const std::vector<std::string> log = LogMessages(state_.options.logoptions.filename);
    EXPECT_EQ(std::count(log.begin(), log.end(), told), c.saved ? 1 : 0);
    if (c.saved) {
      std::string expected;
      for (const std::string& line : problems_.lines) expected += line + "\r\n";
      EXPECT_EQ(ReadAll(log_path), expected);
      // The scan's block has no name line: 4 lines, then 5 from the clean, 9 in all, which puts
      // the "A" of the clean at index 4. Without it the clean's block starts at 0.
      EXPECT_EQ(problems_.lines.size(), c.scan_problem ? 9u : 5u);  // the scan's block has 4
      EXPECT_EQ(problems_.lines[c.scan_problem ? 4 : 0], "A");
    }
    if (c.all) {
      // One message round per name, whether or not its clean failed.
      EXPECT_EQ(std::count(obs_.events.begin(), obs_.events.end(), "Messages"), 3);
      EXPECT_TRUE(state_.cleanlist.recs[2].cleaned);
    }
    // A .zi3 file left from this case would make the next one's B or C fail and add blocks that
    // are not expected.
    for (const std::string& n : names) {
      DeleteFileA((dir_ + n + ".exe").c_str());
      DeleteFileA((dir_ + n + ".exe.zi3").c_str());
    }
  }
}

}  // namespace
}  // namespace tarnex
