// The custom actions against Wine's real installer, registry and service manager: in process
// (a session on a package built for this run, each export called by its decorated name) and end
// to end (msiexec installs and removes a package whose custom actions call the DLL).
// Runs in a throwaway copy of the prefix (run_in_prefix_copy.sh).
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "checks_win.h"
#include "cleanup_win.h"
#include "frame_win.h"
#include "test_support_win.h"

namespace {

using namespace ksvmsi_test;
using Names = std::vector<std::string>;

// The rows One and Three of rows.msi are dumped into this key and row Two into its subkey Deeper.
// It lies below Software\KSVTest, the tree that the fixture deletes around each test.
const char kDumpKey[] = "Software\\KSVTest\\Dump";
const char kServices[] = "System\\CurrentControlSet\\Services\\";
// What ToInstallerResult makes of a negative HRESULT. The driver service and update registration
// exports are expected to return codes of their own instead.
const UINT kInstallFailure = 1603;

// Looks the export up by its decorated name and runs it in this process on the session's handle. A
// missing export is recorded as a failure without a jump through a null pointer, and 0xDEADBEEF
// comes back so that the caller's comparison with an expected result fails as well.
UINT Call(const char* export_name, MSIHANDLE session) {
  Action action = GetAction(export_name);
  EXPECT_NE(action, nullptr) << export_name;
  return action ? action(session) : 0xDEADBEEFu;
}

// ---- _DumpProperties@4 and _LoadProperties@4 ----

class Properties : public ::testing::Test {
 protected:
  // Cleaning before the test as well as after it keeps values left by an aborted run from being
  // taken for this run's output.
  void SetUp() override { DeleteTree("Software\\KSVTest"); }
  void TearDown() override { DeleteTree("Software\\KSVTest"); }
};

// A full round trip: the dump writes three rows, the properties are overwritten, and the load has
// to bring the old texts back from the registry and delete the values it used.
TEST_F(Properties, DumpWritesEachRowAndLoadBringsThemBackAndConsumesThem) {
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  const std::string longest(1023, 'L');  // the most a 1024-character buffer holds
  session.Set("KSVTESTONE", longest);
  // An empty property is still dumped, as a single zero byte, so the value must read back as empty
  // and not as "<missing>".
  session.Set("KSVTESTTWO", "");
  EXPECT_EQ(Call("_DumpProperties@4", session.handle()), 0u);
  EXPECT_EQ(ReadValue(kDumpKey, "One"), longest);
  EXPECT_EQ(ReadValue(std::string(kDumpKey) + "\\Deeper", "Two"), "");
  // KSVTESTTHREE is not set by this test, so its text comes from the package itself.
  EXPECT_EQ(ReadValue(kDumpKey, "Three"), "third value");

  // Without this overwrite a load that did nothing would pass the three checks that follow it.
  for (const char* name : {"KSVTESTONE", "KSVTESTTWO", "KSVTESTTHREE"}) session.Set(name, "x");
  EXPECT_EQ(Call("_LoadProperties@4", session.handle()), 0u);
  EXPECT_EQ(session.Get("KSVTESTONE"), longest);
  EXPECT_EQ(session.Get("KSVTESTTWO"), "");
  EXPECT_EQ(session.Get("KSVTESTTHREE"), "third value");
  // The values are gone, the keys stay.
  EXPECT_EQ(ReadValue(kDumpKey, "One"), "<missing>");
  EXPECT_EQ(ReadValue(kDumpKey, "Three"), "<missing>");
  EXPECT_TRUE(KeyExists(std::string(kDumpKey) + "\\Deeper"));

  // A second load finds nothing: it fails and leaves the properties as the first load set them.
  session.Set("KSVTESTTHREE", "changed after load");
  // The query of each row now fails, so the worker skips SetPropertyText and no property is
  // emptied. ForEachDumpRow answers 1603, ToHresult makes that 0x80070643, and being negative it
  // leaves the export as 1603 again.
  EXPECT_EQ(Call("_LoadProperties@4", session.handle()), kInstallFailure);
  EXPECT_EQ(session.Get("KSVTESTONE"), longest);
  EXPECT_EQ(session.Get("KSVTESTTHREE"), "changed after load");
}

// 1024 characters need 1025 with the terminator, one more than the dump's buffer holds.
// GetPropertyText fails and the worker returns before it opens the key, so value One is not
// written. The loop keeps that error, still handles the other two rows and returns 1603 at the
// end.
TEST_F(Properties, TooLongPropertyFailsItsRowOnly) {
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  session.Set("KSVTESTONE", std::string(1024, 'L'));
  EXPECT_EQ(Call("_DumpProperties@4", session.handle()), kInstallFailure);
  EXPECT_EQ(ReadValue(kDumpKey, "One"), "<missing>");
  EXPECT_EQ(ReadValue(std::string(kDumpKey) + "\\Deeper", "Two"), "second value");
  EXPECT_EQ(ReadValue(kDumpKey, "Three"), "third value");
}

// A row of badrow.msi points below the volatile key. OpenRowKey does not ask for a volatile key,
// so the registry refuses to create the child and that row alone fails.
TEST_F(Properties, RowWhoseKeyCannotBeCreatedFailsButOthersAreWritten) {
  // A lasting key cannot be created below a volatile one.
  WriteValue("Software\\KSVTest", "Lasting", "1");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\KSVTest\\Volatile", 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The key outlives this handle: a volatile key stays until it is deleted or the system stops.
  RegCloseKey(key);
  Session session("badrow.msi");
  ASSERT_EQ(session.open_error(), 0u);
  EXPECT_EQ(Call("_DumpProperties@4", session.handle()), kInstallFailure);
  EXPECT_FALSE(KeyExists("Software\\KSVTest\\Volatile\\Child"));
  EXPECT_EQ(ReadValue(kDumpKey, "One"), "first value");
  EXPECT_EQ(ReadValue(kDumpKey, "Three"), "third value");

  // Loading: the same row fails, the others are restored.
  session.Set("KSVTESTONE", "x");
  session.Set("KSVTESTTHREE", "x");
  // The load opens its keys with the same creating call as the dump, so the bad row fails here
  // too, before its value is queried.
  EXPECT_EQ(Call("_LoadProperties@4", session.handle()), kInstallFailure);
  EXPECT_EQ(session.Get("KSVTESTONE"), "first value");
  EXPECT_EQ(session.Get("KSVTESTTHREE"), "third value");
}

// With an empty table the first fetch already reports the end of the rows: the worker never runs,
// no key is created and the result is 0. Without the table, opening the view fails and the actions
// return before the loop.
TEST_F(Properties, EmptyTableDoesNothingAndMissingTableFails) {
  {
    // The block ends this session before the second package is opened, because the installer
    // allows a process only one open product session at a time.
    Session session("empty.msi");
    ASSERT_EQ(session.open_error(), 0u);
    EXPECT_EQ(Call("_DumpProperties@4", session.handle()), 0u);
    EXPECT_EQ(Call("_LoadProperties@4", session.handle()), 0u);
    EXPECT_FALSE(KeyExists(kDumpKey));
  }
  Session session("notable.msi");
  ASSERT_EQ(session.open_error(), 0u);
  EXPECT_EQ(Call("_DumpProperties@4", session.handle()), kInstallFailure);
  EXPECT_EQ(Call("_LoadProperties@4", session.handle()), kInstallFailure);
}

// The load does not ask RegQueryValueEx for the type, so binary data is taken as text. These
// values are written directly, since a dump would store terminated strings.
TEST_F(Properties, LoadTakesAnyValueTypeUpToTheFirstZero) {
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kDumpKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The query reports 3 bytes and no zero is found among them, so the text is cut by the size
  // alone and becomes "abc".
  const char binary[] = {'a', 'b', 'c'};  // no terminator
  RegSetValueExA(key, "One", 0, REG_BINARY, reinterpret_cast<const BYTE*>(binary), sizeof binary);
  // 1024 bytes fill the load's buffer exactly and are kept whole. One byte more would make the
  // query fail with ERROR_MORE_DATA, and the row with it.
  const std::string full(1024, 'F');  // fills the whole buffer, no terminator
  RegSetValueExA(key, "Three", 0, REG_BINARY, reinterpret_cast<const BYTE*>(full.data()), 1024);
  RegCloseKey(key);
  WriteValue(std::string(kDumpKey) + "\\Deeper", "Two", "two");
  EXPECT_EQ(Call("_LoadProperties@4", session.handle()), 0u);
  EXPECT_EQ(session.Get("KSVTESTONE"), "abc");
  EXPECT_EQ(session.Get("KSVTESTTWO"), "two");
  EXPECT_EQ(session.Get("KSVTESTTHREE"), full);
}

// ---- the folder helpers ----

class Folders : public ::testing::Test {
 protected:
  static constexpr char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";
  void SetUp() override {
    // Has to come before the helpers are called: they load the names of their registry values from
    // this module.
    ksvmsi::SetModule(LoadKsvmsi());
    // Both values belong to the prefix and not to the test, so they are remembered here and put
    // back in TearDown, also when they were absent.
    saved_program_files_ = ReadValue(kCurrentVersion, "ProgramFilesDir");
    saved_common_files_ = ReadValue(kCurrentVersion, "CommonFilesDir");
  }
  void TearDown() override {
    Restore("ProgramFilesDir", saved_program_files_);
    Restore("CommonFilesDir", saved_common_files_);
    DeleteTree("Software\\Aldrith");
    // Back to null, so a later test that needs the module has to set it itself.
    ksvmsi::SetModule(nullptr);
  }
  // "<missing>" is what ReadValue answers for an absent value. Such a value is restored by
  // deleting it; writing the marker back would register a folder of that name.
  static void Restore(const char* name, const std::string& value) {
    if (value == "<missing>") {
      DeleteValue(name);
    } else {
      WriteValue(kCurrentVersion, name, value);
    }
  }
  // Opens the key without creating it and ignores a value that is already absent, since the
  // callers need no more than that it is gone.
  static void DeleteValue(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersion, 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
      RegDeleteValueA(key, name);
      RegCloseKey(key);
    }
  }
  // The first three characters of the Windows folder are its drive root: "C:\windows" gives "C:\",
  // and so "C:\Program Files".
  static std::string DefaultProgramFiles() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows, 3) + "Program Files";
  }
  std::string saved_program_files_, saved_common_files_;
};

// A registered folder is returned as it stands in the registry, even when no such folder exists.
// The names used here are made up for that reason.
TEST_F(Folders, RegisteredFoldersAreAnsweredWithoutTouchingTheDisk) {
  WriteValue(kCurrentVersion, "ProgramFilesDir", "C:\\KSV Registered Programs");
  WriteValue(kCurrentVersion, "CommonFilesDir", "C:\\KSV Registered Common");
  char buffer[260];
  // Filled with non-zero bytes, so a terminator found by the checks below must have been written
  // by the helper.
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_TRUE(ksvmsi::GetProgramFilesDir(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "C:\\KSV Registered Programs");
  // The folder is still absent after the answer, so the helper did not create it on the way.
  EXPECT_EQ(GetFileAttributesA("C:\\KSV Registered Programs"), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(ksvmsi::GetCommonFilesDir(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "C:\\KSV Registered Common");
  // The shared folder: its own value, else Program Files plus "\Aldrith" (never created).
  ASSERT_TRUE(ksvmsi::GetSharedMakerDir(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "C:\\KSV Registered Programs\\Aldrith");
  // Once Location1 exists it takes the place of the folder derived from Program Files, even on
  // another drive.
  WriteValue("Software\\Aldrith\\SharedUsage", "Location1", "D:\\Shared Aldrith");
  ASSERT_TRUE(ksvmsi::GetSharedMakerDir(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "D:\\Shared Aldrith");
  // A buffer too small for the value is no answer (and is not overrun).
  char small[8];
  std::memset(small, '#', sizeof small);
  // The array has 8 bytes but the call admits to 5, so indexes 0 to 4 may be written. Index 5 is
  // the first one out of bounds and must still hold '#'.
  EXPECT_FALSE(ksvmsi::GetProgramFilesDir(small, 5));
  EXPECT_EQ(small[5], '#');
}

// Without a registered value the helper turns to the default folder. If that folder exists
// already, the answer is false and nothing is registered; the next test covers the case where it
// has to be created.
TEST_F(Folders, UnregisteredExistingDefaultFolderAnswersFalse) {
  DeleteValue("ProgramFilesDir");
  DeleteValue("CommonFilesDir");
  const std::string folder = DefaultProgramFiles();
  // Makes sure that the folder exists. If it is there already the call fails and changes nothing.
  CreateDirectoryA(folder.c_str(), nullptr);
  char buffer[260] = {};
  EXPECT_FALSE(ksvmsi::GetProgramFilesDir(buffer, sizeof buffer));
  EXPECT_EQ(ReadValue(kCurrentVersion, "ProgramFilesDir"), "<missing>");
  EXPECT_FALSE(ksvmsi::GetCommonFilesDir(buffer, sizeof buffer));
  // With no value of its own the shared folder is built from Program Files, so it has no answer
  // either.
  EXPECT_FALSE(ksvmsi::GetSharedMakerDir(buffer, sizeof buffer));
}

TEST_F(Folders, UnregisteredMissingDefaultFolderIsCreatedAndRegistered) {
  DeleteValue("ProgramFilesDir");
  const std::string folder = DefaultProgramFiles();
  const std::string parked = folder + " parked by test";
  // The real folder is set aside under another name so that the default one is missing. Everything
  // below relies on this move, hence the assertion.
  ASSERT_TRUE(MoveFileA(folder.c_str(), parked.c_str())) << GetLastError();
  char buffer[260] = {};
  // The results are collected first and checked only after the real folder is back. A fatal check
  // in between would leave the prefix without its Program Files.
  const bool answered = ksvmsi::GetProgramFilesDir(buffer, sizeof buffer);
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  const std::string registered = ReadValue(kCurrentVersion, "ProgramFilesDir");
  // The new folder must go before the parked one can take its name again. RemoveDirectory deletes
  // empty folders only, which is enough for one that was just created.
  RemoveDirectoryA(folder.c_str());
  ASSERT_TRUE(MoveFileA(parked.c_str(), folder.c_str())) << GetLastError();
  EXPECT_TRUE(answered);
  EXPECT_EQ(std::string(buffer), folder);
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(registered, folder);
}

// ---- the driver service ----

class Services : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  // Besides the driver and the filters this deletes NetBT and DHCP, names that real Windows
  // services use, so the tests must run against a prefix that can be thrown away.
  static void Clean() {
    for (const char* name :
         {"QUELLDRV", "NetBT", "DHCP", "DNSFILT", "FWFILT", "HTTPFILT", "NDISFILT", "ALDFILT"})
      DeleteTestService(name);
  }
  // A driver folder with spaces in its name, so the short form differs; ends with a backslash.
  static std::string DriverFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The trailing backslash matters: the file name is appended to this text directly, here and in
    // the test that builds the short path.
    const std::string folder = std::string(temp) + "KSV Driver Folder\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    // An empty file is enough. It has to exist because GetShortPathName answers only for a path it
    // can find.
    HANDLE file = CreateFileA((folder + "QUELLDRV.SYS").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    return folder;
  }
};

// The action takes the driver's folder from CustomActionData and must register the file by its
// short path. The first run creates the entry, the second one meets an entry that has been altered
// and must set it right.
TEST_F(Services, InstallCreatesTheDriverEntryAndASecondRunUpdatesIt) {
  const std::string folder = DriverFolder();
  char short_path[MAX_PATH] = {};
  GetShortPathNameA((folder + "QUELLDRV.SYS").c_str(), short_path, MAX_PATH);
  // On a volume without short names the path would keep its spaces, and the comparison with
  // ImagePath would show nothing about the conversion.
  ASSERT_EQ(std::string(short_path).find(' '), std::string::npos) << short_path;
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  session.Set("CustomActionData", folder);
  const std::string key = std::string(kServices) + "QUELLDRV";
  // Run 0 creates the entry, and the changes at the end of the loop body give run 1 something to
  // repair. The changes made after run 1 are not looked at; TearDown deletes the entry.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Call("_KSVInstallQUELLDRV@4", session.handle()), 0u) << "run " << run;
    // 1, 2 and 1 are SERVICE_KERNEL_DRIVER, SERVICE_AUTO_START and SERVICE_ERROR_NORMAL.
    EXPECT_EQ(ReadDword(key, "Type"), 1u);
    EXPECT_EQ(ReadDword(key, "Start"), 2u);
    EXPECT_EQ(ReadDword(key, "ErrorControl"), 1u);
    EXPECT_EQ(ReadValue(key, "ImagePath"), short_path);
    EXPECT_EQ(ReadValue(key, "Group"), "PNP_TDI");
    EXPECT_EQ(ReadValue(key, "DisplayName"), "QUELLDRV");
    EXPECT_EQ(ServiceDependencies("QUELLDRV"), Names{"Tcpip"});
    // The second run finds an entry changed by someone else and sets it back.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, "QUELLDRV", SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    // Alters the start type, the path and the display name. SERVICE_NO_CHANGE and the null
    // pointers keep the type, the error control, the group and the dependencies as they are.
    ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE,
                         "C:\\elsewhere.sys", nullptr, nullptr, nullptr, nullptr, nullptr,
                         "Changed");
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }
}

TEST_F(Services, InstallWithoutTheDriverFileFailsWithItsError) {
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);  // a folder without the driver file
  session.Set("CustomActionData", temp);
  // ERROR_FILE_NOT_FOUND is 2, and 0x80070000 | 2 is 0x80070002. This export hands its own HRESULT
  // to the installer and does not fold it into 1603.
  EXPECT_EQ(Call("_KSVInstallQUELLDRV@4", session.handle()), 0x80070002u);
  EXPECT_FALSE(ServiceExists("QUELLDRV"));
  session.Set("CustomActionData", std::string(600, 'x'));  // longer than the 520 read
  // ERROR_MORE_DATA is 234, or 0xEA: 600 characters do not fit the 520 the action reads. It stops
  // there, so no entry is created from a shortened path.
  EXPECT_EQ(Call("_KSVInstallQUELLDRV@4", session.handle()), 0x800700EAu);
  EXPECT_FALSE(ServiceExists("QUELLDRV"));
}

TEST_F(Services, UninstallDeletesTheEntryAndFailsWhenThereIsNone) {
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  session.Set("CustomActionData", DriverFolder());
  ASSERT_EQ(Call("_KSVInstallQUELLDRV@4", session.handle()), 0u);
  EXPECT_EQ(Call("_KSVUninstallQUELLDRV@4", session.handle()), 0u);
  EXPECT_FALSE(ServiceExists("QUELLDRV"));
  // 0x424 is 1060, ERROR_SERVICE_DOES_NOT_EXIST. A missing driver entry is an error for this
  // action, while the dependency actions further down accept missing services.
  EXPECT_EQ(Call("_KSVUninstallQUELLDRV@4", session.handle()), 0x80070424u);
}

// NetBT starts with one dependency and DHCP with none, which covers both adding to a list and
// starting one. The second run shows that a name already in the list is not added again.
TEST_F(Services, DependenciesAreAddedOnceAndRemovedKeepingTheOthers) {
  ASSERT_TRUE(CreateTestService("NetBT", {"Tcpip"}, "NetBIOS over Tcpip"));
  ASSERT_TRUE(CreateTestService("DHCP", {}, "DHCP Client"));
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Call("_KSVCreateQUELLDRVDependencies@4", session.handle()), 0u);
    EXPECT_EQ(ServiceDependencies("NetBT"), (Names{"Tcpip", "QUELLDRV"})) << "run " << run;
    EXPECT_EQ(ServiceDependencies("DHCP"), Names{"QUELLDRV"}) << "run " << run;
  }
  // Only the dependency list may change. The display names and the start type, 3 for
  // SERVICE_DEMAND_START, must be those the services were created with.
  EXPECT_EQ(ReadValue(std::string(kServices) + "NetBT", "DisplayName"), "NetBIOS over Tcpip");
  EXPECT_EQ(ReadValue(std::string(kServices) + "DHCP", "DisplayName"), "DHCP Client");
  EXPECT_EQ(ReadDword(std::string(kServices) + "DHCP", "Start"), 3u);

  EXPECT_EQ(Call("_KSVDeleteQUELLDRVDependencies@4", session.handle()), 0u);
  EXPECT_EQ(ServiceDependencies("NetBT"), Names{"Tcpip"});
  EXPECT_EQ(ServiceDependencies("DHCP"), Names{});
  // A second removal finds no QUELLDRV in the lists, succeeds all the same and keeps the other
  // names.
  EXPECT_EQ(Call("_KSVDeleteQUELLDRVDependencies@4", session.handle()), 0u);
  EXPECT_EQ(ServiceDependencies("NetBT"), Names{"Tcpip"});
}

// Windows compares service names without regard to case, so "quelldrv" has to be recognised as the
// driver. It stands between two other names, so the test also sees that closing the gap keeps
// Tcpip before Afd.
TEST_F(Services, RemovalMatchesWithoutCaseAndKeepsTheOrder) {
  ASSERT_TRUE(CreateTestService("NetBT", {"Tcpip", "quelldrv", "Afd"}));
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  EXPECT_EQ(Call("_KSVDeleteQUELLDRVDependencies@4", session.handle()), 0u);
  EXPECT_EQ(ServiceDependencies("NetBT"), (Names{"Tcpip", "Afd"}));
}

// A service that does not exist counts as nothing to do, and this holds for each of the two by
// itself: with DHCP missing NetBT still gets its dependency, and DHCP is not created on the way.
TEST_F(Services, MissingServicesNeedNothing) {
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  EXPECT_EQ(Call("_KSVCreateQUELLDRVDependencies@4", session.handle()), 0u);
  EXPECT_EQ(Call("_KSVDeleteQUELLDRVDependencies@4", session.handle()), 0u);
  ASSERT_TRUE(CreateTestService("NetBT", {"Tcpip"}));  // DHCP still missing
  EXPECT_EQ(Call("_KSVCreateQUELLDRVDependencies@4", session.handle()), 0u);
  EXPECT_EQ(ServiceDependencies("NetBT"), (Names{"Tcpip", "QUELLDRV"}));
  EXPECT_FALSE(ServiceExists("DHCP"));
  EXPECT_EQ(Call("_KSVDeleteQUELLDRVDependencies@4", session.handle()), 0u);
  EXPECT_EQ(ServiceDependencies("NetBT"), Names{"Tcpip"});
}

TEST_F(Services, DeleteFiltersRemovesAllFiveQuietly) {
  const Names filters = {"DNSFILT", "FWFILT", "HTTPFILT", "NDISFILT", "ALDFILT"};
  for (const std::string& name : filters) ASSERT_TRUE(CreateTestService(name, {}));
  // The monitor and the box answerer are set up before the action runs, since both have to be
  // listening to prove that it stayed silent.
  DebugMonitor debug;
  ASSERT_TRUE(debug.ok());
  BoxAnswerer boxes;
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  EXPECT_EQ(Call("_KSVDeleteFilters@4", session.handle()), 0u);
  for (const std::string& name : filters) EXPECT_FALSE(ServiceExists(name)) << name;
  EXPECT_TRUE(debug.Texts(1, 300).empty());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(Services, DeleteFiltersTellsWhatItCouldNotRemove) {
  DebugMonitor debug;
  ASSERT_TRUE(debug.ok());
  // Must exist before the call: a message box waits for a click, and without an answer the action
  // would not return.
  BoxAnswerer boxes;
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  // None installed: five debugger lines in order and one box.
  EXPECT_EQ(Call("_KSVDeleteFilters@4", session.handle()), 0u);
  // One line for each filter in the order of the action's list, which shows that a failed deletion
  // does not end the loop.
  EXPECT_EQ(debug.Texts(5, 5000),
            (Names{"DeleteService Failed on - DNSFILT", "DeleteService Failed on - FWFILT",
                   "DeleteService Failed on - HTTPFILT", "DeleteService Failed on - NDISFILT",
                   "DeleteService Failed on - ALDFILT"}));
  const std::vector<BoxAnswerer::Box> shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Error");
  EXPECT_EQ(shown[0].text, "Unable to Remove all of the Filters");
  // The box is expected to be plain. The next test shows that has_icon can tell the two kinds
  // apart, so false means something here.
  EXPECT_FALSE(shown[0].has_icon);
}

// Tests the test helper. If it reported false for every box, the check for a plain box in the
// filter test would pass whatever the action shows.
TEST(BoxAnswererCheck, TellsBoxesWithAnIconFromBoxesWithout) {
  BoxAnswerer boxes;
  MessageBoxA(nullptr, "with icon", "Check", MB_OK | MB_ICONERROR);
  MessageBoxA(nullptr, "without icon", "Check", MB_OK);
  const std::vector<BoxAnswerer::Box> shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "with icon");
  EXPECT_TRUE(shown[0].has_icon);
  EXPECT_EQ(shown[1].text, "without icon");
  EXPECT_FALSE(shown[1].has_icon);
}

// ---- pre-install checks and fix-ups ----

class Checks : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests below use session_
  // without checking it again.
  void SetUp() override { ASSERT_EQ(session_.open_error(), 0u); }
  void TearDown() override { DeleteTree("Software\\Aldrith"); }
  // Runs an action with the property preset to a sentinel, so "untouched" can be seen.
  std::string Run(const char* action, const char* property) {
    session_.Set(property, "<untouched>");
    EXPECT_EQ(Call(action, session_.handle()), expected_result_) << action;
    return session_.Get(property);
  }
  Session session_{"rows.msi"};
  // Stays 0 in the tests of this fixture: these actions give their verdict through a property, not
  // through the return value.
  UINT expected_result_ = 0;
};

// Each of the three actions reads and rewrites a property of its own, so every value is tried with
// every action.
TEST_F(Checks, FixUpsStripOneTrailingBackslash) {
  const struct {
    const char* action;
    const char* property;
  } fixups[] = {{"_KSVRemoveBackslashFromInstallDir@4", "NOBACKSLASHINSTALLDIR"},
                {"_KSVRemoveBackslashFromCommonFilesDir@4", "NOBACKSLASHCOMMONFILESDIR"},
                {"_KSVRemoveBackslashFromCommonAppDataDir@4", "NOBACKSLASHCOMMONAPPDATADIR"}};
  // One backslash goes, not all of them: two at the end leave one, and a lone one leaves an empty
  // text. The last value has 261 characters and must come back unchanged, backslash included,
  // while the action still returns 0.
  const struct {
    std::string in, out;
  } values[] = {{"C:\\Fendral\\\\", "C:\\Fendral\\"},
                {"C:\\Fendral\\", "C:\\Fendral"},
                {"C:\\Fendral", "C:\\Fendral"},
                {"", ""},
                {"\\", ""},
                {std::string(260, 'x') + "\\", std::string(260, 'x') + "\\"}};
  for (const auto& f : fixups) {
    for (const auto& v : values) {
      session_.Set(f.property, v.in);
      EXPECT_EQ(Call(f.action, session_.handle()), 0u);
      EXPECT_EQ(session_.Get(f.property), v.out) << f.property << " from \"" << v.in << "\"";
    }
  }
}

// The verdict goes to KSVGoodNamePassword and an accepted name is written back trimmed. The limit
// lies between 32 and 33 characters. A refused name stays as it was: six blanks are still six
// blanks afterwards. The name of 260 characters gets no verdict at all, so the sentinel survives.
TEST_F(Checks, DefaultNameIsTrimmedAndChecked) {
  const struct {
    std::string name;
    const char* good;
    std::string after;
  } cases[] = {{"  Anna  ", "1", "Anna"},
               {std::string(32, 'n'), "1", std::string(32, 'n')},
               {std::string(33, 'n'), "0", std::string(33, 'n')},
               {"      ", "0", "      "},
               {"", "0", ""},
               {std::string(260, 'n'), "<untouched>", std::string(260, 'n')}};  // unreadable
  for (const auto& c : cases) {
    // Set before Run, which presets only the property that receives the verdict.
    session_.Set("DefaultName", c.name);
    EXPECT_EQ(Run("_KSVCheckNameAndPassword@4", "KSVGoodNamePassword"), c.good) << c.name;
    EXPECT_EQ(session_.Get("DefaultName"), c.after);
  }
}

TEST_F(Checks, SingleInstanceMutex) {
  // Without a mutex name there is nothing to compete for, and the action answers "Yes".
  session_.Set("SINGLEINSTANCEMUTEXNAME", "");
  EXPECT_EQ(Run("_KSVIsInstallRunning@4", "ONLYINSTANCE"), "Yes");
  session_.Set("SINGLEINSTANCEMUTEXNAME", "KSVTestInstallMutex");
  EXPECT_EQ(Run("_KSVIsInstallRunning@4", "ONLYINSTANCE"), "Yes");
  // This thread owns the mutex now; another installation thread finds it taken.
  std::string other;
  // A thread that owns a mutex may take it again, so the contender has to be a second thread. It
  // is joined before its answer is read.
  harness::Thread second([&] { other = Run("_KSVIsInstallRunning@4", "ONLYINSTANCE"); });
  second.join();
  EXPECT_EQ(other, "No");
}

// The detectors write "1" when they find their key and otherwise leave the property alone. The
// sentinel that Run sets tells "not found" from a property that was written.
TEST_F(Checks, DetectorsFlagWhatIsThereAndLeaveTheRestAlone) {
  // The key looked for depends on the platform: 2 goes with the NT layout of the registry, and 1
  // with that of Windows 9x.
  const std::string tcpip = ksvmsi::GetPlatform() == 2
                                ? "Software\\Microsoft\\tcpip\\CurrentVersion"
                                : "Enum\\Network\\MSTCP";
  const std::string gwk = "Software\\Classes\\CLSID\\{BBC67184-EC02-11D2-8B29-0050041850C1}";
  const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  // The prefix may hold some of these keys already, and the first three runs must not find them.
  for (const std::string& key : {tcpip, gwk, uninstall + "@Wardex", uninstall + "Wardex"})
    DeleteTree(key);
  EXPECT_EQ(Run("_KSVDetectMsTCPIP@4", "KSVMsTCPInstalled"), "<untouched>");
  EXPECT_EQ(Run("_KSVDetectGWK@4", "KSVGWKInstalled"), "<untouched>");
  EXPECT_EQ(Run("_KSVPrevVerCheck@4", "KSVPrevVersion"), "<untouched>");

  WriteValue(tcpip, "", "");
  WriteValue(gwk, "x", "1");  // the key alone, without a default value
  EXPECT_EQ(Run("_KSVDetectMsTCPIP@4", "KSVMsTCPInstalled"), "1");
  EXPECT_EQ(Run("_KSVDetectGWK@4", "KSVGWKInstalled"), "1");
  // Either key alone is enough to report an earlier version, so each is written, tested and
  // deleted before the other one is tried.
  for (const std::string& key : {uninstall + "@Wardex", uninstall + "Wardex"}) {
    WriteValue(key, "DisplayName", "Wardex");
    EXPECT_EQ(Run("_KSVPrevVerCheck@4", "KSVPrevVersion"), "1") << key;
    DeleteTree(key);
  }
  // The fixture's TearDown deletes only Software\Aldrith, so these keys are removed here.
  for (const std::string& key : {tcpip, gwk}) DeleteTree(key);
}

// The action is run once with SHDOCVW.DLL in the system folder and once with it renamed. Only the
// second run may ask for the components by setting the property to "1".
TEST_F(Checks, ShellComponentsAreMissingWithoutShdocvw) {
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string library = std::string(system) + "\\SHDOCVW.DLL";
  const std::string parked = library + ".parked";
  ASSERT_NE(GetFileAttributesA(library.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Run("_KSVNeedWintdist@4", "KSVInstallWintDist"), "<untouched>");
  ASSERT_TRUE(MoveFileA(library.c_str(), parked.c_str()));
  const std::string missing = Run("_KSVNeedWintdist@4", "KSVInstallWintDist");
  // The library goes back before the answer is checked, so the tests that follow find the system
  // folder complete.
  MoveFileA(parked.c_str(), library.c_str());
  EXPECT_EQ(missing, "1");
}

TEST_F(Checks, InstallPathRules) {
  char windows[MAX_PATH] = {}, temp[MAX_PATH] = {}, documents[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  GetTempPathA(MAX_PATH, temp);
  SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, FALSE);
  char program_files[261] = {}, common_files[261] = {};
  ksvmsi::SetModule(LoadKsvmsi());  // the folder helpers load their value names
  ASSERT_TRUE(ksvmsi::GetProgramFilesDir(program_files, sizeof program_files));
  ASSERT_TRUE(ksvmsi::GetCommonFilesDir(common_files, sizeof common_files));
  // Registers the folder of another product. That folder itself must be refused below, while a
  // folder inside it is accepted.
  WriteValue("Software\\Aldrith\\InstalledApps", "VMX95", "C:\\Aldrith\\Antivirus");
  const std::string pf = program_files, cf = common_files;
  // The extra drives of the run (run_in_prefix_copy.sh) are what the cases below say.
  ASSERT_EQ(GetDriveTypeA("N:\\"), static_cast<UINT>(DRIVE_REMOTE));
  ASSERT_EQ(GetDriveTypeA("R:\\"), static_cast<UINT>(DRIVE_CDROM));
  // Q: must have no drive behind it, otherwise the last case would not test a root that does not
  // exist.
  ASSERT_EQ(GetDriveTypeA("Q:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  // Defined as a substitute for C:\Programs.
  ASSERT_TRUE(DefineDosDeviceA(0, "S:", "C:\\Programs"));
  // Each case isolates one rule. "C:\" and 70 letters make 73 characters, the longest path
  // accepted, and 71 letters make 74, which is refused; 69 letters with a closing backslash are 73
  // again. Blanks on both sides of a backslash are refused, a blank on one side passes. Program
  // Files itself is refused, a folder below it is accepted.
  const struct {
    std::string path;
    const char* valid;
  } cases[] = {
      {"C:\\Programs\\Fendral\\", "1"},
      {"c:\\Programs\\Fendral", "1"},
      {"C:\\", "0"},
      {"C:\\" + std::string(70, 'f'), "1"},  // 73 characters
      {"C:\\" + std::string(71, 'f'), "0"},  // 74 characters
      {"C:\\" + std::string(69, 'f') + "\\", "1"},
      {"Programs\\Fendral", "0"},
      {std::string(windows) + "\\Fendral", "0"},
      {std::string(windows) + "Fendral", "0"},  // the Windows folder's name with more letters
      {std::string(temp) + "Fendral", "0"},
      {std::string(documents) + "\\Fendral", "0"},
      {pf, "0"},
      {pf + "\\", "0"},
      {pf + "\\Fendral", "1"},
      {cf + "\\Fendral", "0"},
      {pf + "\\Aldrith\\Fendral", "0"},  // the maker's shared folder
      {"C:\\Aldrith\\Antivirus\\", "0"},
      {"C:\\Aldrith\\Antivirus\\Fendral", "1"},
      {"C:\\Programs \\ Fendral", "0"},
      {"C:\\Programs \\Fendral", "1"},
      {"C:\\Programs\\ Fendral", "1"},
      {"C:\\Fendr\xE4l", "0"},
      {"N:\\Fendral", "0"},  // network drive
      {"R:\\Fendral", "0"},  // CD drive
      {"S:\\Fendral", "0"},  // substituted drive
      {"Q:\\Fendral", "0"},  // no such drive
  };
  for (const auto& c : cases) {
    session_.Set("INSTALLDIR", c.path);
    EXPECT_EQ(Run("_KSVCheckInstallPath@4", "KSVInstallDirIsValid"), c.valid) << c.path;
    // A valid folder is written back (in the OEM character set: the same for 7-bit text).
    EXPECT_EQ(session_.Get("INSTALLDIR"), c.path);
  }
  // The direct check of both letter cases is made on platform 2 only. That C: is no substitute is
  // checked on both platforms.
  if (ksvmsi::GetPlatform() == 2) {
    EXPECT_TRUE(ksvmsi::IsSubstDrive("S:\\"));
    EXPECT_TRUE(ksvmsi::IsSubstDrive("s:\\"));
  }
  EXPECT_FALSE(ksvmsi::IsSubstDrive("C:\\"));
  // The definition of S: would outlive this process, so it has to be removed explicitly. The loop
  // uses EXPECT and not ASSERT, so this line is reached even when a path gets the wrong verdict.
  DefineDosDeviceA(DDD_REMOVE_DEFINITION, "S:", nullptr);
  ksvmsi::SetModule(nullptr);
}

// ---- shutdown and removal clean-up ----

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  // The last backslash is kept, so callers append a file name directly: "C:\t\tests.exe" gives
  // "C:\t\".
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

// The component windows of a stand-in program, and the messages they received.
class StandIn {
 public:
  // Starts the helper program with the log's path and one quoted argument for each window, written
  // as class|title|behaviour; the behaviours used in these tests are stay, close and renew. The
  // list must not be empty, because its last entry tells what to wait for.
  explicit StandIn(const std::vector<std::string>& windows) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    log_ = std::string(temp) + "ksvmsi-standin.log";
    // An old log would mix the messages of an earlier program with those of this one.
    DeleteFileA(log_.c_str());
    std::string line = "\"" + ProgramFolder() + "ksvmsi_window_standin.exe\" \"" + log_ + "\"";
    for (const std::string& w : windows) line += " \"" + w + "\"";
    process_ = StartProgram(line);
    // Ready when the last window exists.
    const std::string last = windows.back().substr(0, windows.back().find('|'));
    // Looks for the window by class up to 200 times with 50 ms between tries, about ten seconds.
    // If it does not appear the constructor returns all the same; started() says only that the
    // process was created.
    for (int i = 0; i < 200 && !FindWindowA(last.c_str(), nullptr); ++i) Sleep(50);
  }
  ~StandIn() {
    if (process_) {
      // A program whose windows are marked "stay" is still running at this point and is ended by
      // force; one that has already left is not touched.
      if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
      // TerminateProcess returns before the process is really gone. The wait of at most five
      // seconds gives it time to let go of the log, which is deleted next.
      WaitForSingleObject(process_, 5000);
      CloseHandle(process_);
    }
    DeleteFileA(log_.c_str());
  }
  bool started() const { return process_ != nullptr; }
  // Splits the log into lines without their line ends. Text after the last '\n' is not returned,
  // so a line still being written does not show up in part. A line reads class|title|message
  // number.
  Names Messages() const {
    Names lines;
    std::string text = ReadTextFile(log_), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    return lines;
  }

 private:
  std::string log_;
  HANDLE process_ = nullptr;
};

// The information messages an action sends to the installer log.
Names g_info;
// The installer calls this for each message of the chosen kind. It is registered without a context
// pointer, which is why the texts go to a global list. The top byte of type holds the kind of
// message and the rest holds box flags, hence the mask. Returning 0 leaves the message to the
// installer's own handling.
int WINAPI CollectInfo(LPVOID, UINT type, LPCSTR text) {
  if ((type & 0xFF000000u) == INSTALLMESSAGE_INFO && text) g_info.push_back(text);
  return 0;
}

// The action goes through a table of window classes, some with a title, sends a message to each
// window it finds and logs a line for it. The log is read through an external installer handler.
TEST(Shutdown, AsksEachComponentWindowOfThePlatformAndLogsIt) {
  g_info.clear();
  // The handler applies to the whole process, so the previous one is remembered and put back at
  // the end.
  INSTALLUI_HANDLERA previous = MsiSetExternalUIA(CollectInfo, INSTALLLOGMODE_INFO, nullptr);
  {
    Session session("rows.msi");
    ASSERT_EQ(session.open_error(), 0u);
    g_info.clear();  // the installer's own "logging started" line
    // No window of the table: nothing sent, nothing logged.
    EXPECT_EQ(Call("_KSVShutdown@4", session.handle()), 0u);
    EXPECT_EQ(g_info, Names{});

    // Some of these windows must be left alone. The window titled "Other" has a class from the
    // table but the wrong title and gets nothing on either platform; "ald krell" and "KSVUM" are
    // addressed on platform 1 only.
    StandIn windows({"WardexStats||stay", "KrellTrashClass|Trash|stay",
                     "Aldrith KrellApp Class|Krell|stay", "ald krell|x|stay",
                     "KSVUMWindowClass|Other|stay", "KSVUMWindowClass|KSVUM|stay"});
    ASSERT_TRUE(windows.started());
    EXPECT_EQ(Call("_KSVShutdown@4", session.handle()), 0u);
    Names expected_messages = {"WardexStats||0x0BD0", "KrellTrashClass|Trash|0x0BD0",
                               "Aldrith KrellApp Class|Krell|0x0BD0"};
    // The logged title is the one the table asks for and not the window's own: the window called
    // "Trash" is logged with an empty title.
    Names expected_log = {"Closing window with class \"WardexStats\" title \"\".",
                          "Closing window with class \"KrellTrashClass\" title \"\".",
                          "Closing window with class \"Aldrith KrellApp Class\" title \"\"."};
    if (ksvmsi::GetPlatform() == 1) {  // two more rows on Windows 9x
      expected_messages.push_back("ald krell|x|0x0BDA");
      expected_messages.push_back("KSVUMWindowClass|KSVUM|0x0012");
      expected_log.push_back("Closing window with class \"ald krell\" title \"\".");
      expected_log.push_back("Closing window with class \"KSVUMWindowClass\" title \"KSVUM\".");
    }
    // The order is compared too, so the windows must be addressed in the order of the table.
    EXPECT_EQ(windows.Messages(), expected_messages);
    EXPECT_EQ(g_info, expected_log);
  }
  MsiSetExternalUIA(previous, 0, nullptr);
}

TEST(CloseIntegrator, ClosesEveryIntegratorWindowAndWaitsForIt) {
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  EXPECT_EQ(Call("_KSVCloseIntegrator@4", session.handle()), 0u);  // none: returns at once
  // Two windows of one class, both of which close when asked. The action has to look again after
  // the first one, or the second would stay open.
  StandIn windows({"ALDIntegratorWnd|one|close", "ALDIntegratorWnd|two|close"});
  ASSERT_TRUE(windows.started());
  EXPECT_EQ(Call("_KSVCloseIntegrator@4", session.handle()), 0u);
  EXPECT_EQ(FindWindowA("ALDIntegratorWnd", nullptr), nullptr);
  Names messages = windows.Messages();
  // Which of the two windows is found first is up to the system, so the messages are sorted before
  // they are compared.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (Names{"ALDIntegratorWnd|one|0x0010", "ALDIntegratorWnd|two|0x0010"}));
}

// An integrator that answers each close with a new window of its class would be asked for ever:
// the action stops after ten windows and says so in the installer log.
TEST(CloseIntegrator, StopsAtItsBoundWhenEachCloseBringsANewWindow) {
  g_info.clear();
  INSTALLUI_HANDLERA previous = MsiSetExternalUIA(CollectInfo, INSTALLLOGMODE_INFO, nullptr);
  {
    Session session("rows.msi");
    ASSERT_EQ(session.open_error(), 0u);
    // Drops what the installer logged while the session was opened, so that the comparison below
    // sees the action's own line only.
    g_info.clear();
    StandIn windows({"ALDIntegratorWnd|again|renew"});
    ASSERT_TRUE(windows.started());
    EXPECT_EQ(Call("_KSVCloseIntegrator@4", session.handle()), 0u);
    EXPECT_NE(FindWindowA("ALDIntegratorWnd", nullptr), nullptr) << "the last window stays";
    // Ten equal lines: the bound counts close requests, and no eleventh is sent to the window that
    // remains.
    EXPECT_EQ(windows.Messages(), Names(10, "ALDIntegratorWnd|again|0x0010"));
    EXPECT_EQ(g_info,
              Names{"Window with class \"ALDIntegratorWnd\" left open after 10 close requests."});
  }
  MsiSetExternalUIA(previous, 0, nullptr);
}

class CleanUp : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    base_ = std::string(temp) + "KSV Quell\\";
    // This path ends with a backslash and data_ does not, so the tests add "\\" before a file name
    // only for data_. The action receives one folder of each form.
    install_ = base_ + "Install Folder\\";
    data_ = base_ + "Data Folder";
    CreateDirectoryA(base_.c_str(), nullptr);
    CreateDirectoryA(install_.c_str(), nullptr);
    CreateDirectoryA(data_.c_str(), nullptr);
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    wininit_ = std::string(windows) + "\\WININIT.INI";
    // Entries left by an earlier test could otherwise be taken for those of this one.
    DeleteFileA(wininit_.c_str());
  }
  void TearDown() override {
    DeleteTree("Software\\Aldrith");
    DeleteFileA(wininit_.c_str());
  }
  // Creates an empty file, or empties an existing one, and closes the handle at once so that it
  // does not block a later deletion.
  static void Touch(const std::string& path) {
    CloseHandle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  static bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Call this only for a path that exists. Otherwise the result is empty, and a search for an
  // empty text succeeds in any string.
  static std::string ShortPath(const std::string& path) {
    char buffer[MAX_PATH] = {};
    GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return buffer;
  }
  // The registry value is a list of zero-terminated strings. The zeros become '|', so the whole
  // list can be searched and printed as one text. A missing key or value gives an empty text.
  static std::string PendingRenames() {
    std::string text;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return text;
    DWORD size = 0;
    // This first query has no buffer and asks only for the size; the second one fetches the data.
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
        ERROR_SUCCESS) {
      std::vector<char> data(size + 1, '\0');
      RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                       reinterpret_cast<BYTE*>(data.data()), &size);
      for (char c : data) text += c ? c : '|';
    }
    RegCloseKey(key);
    return text;
  }
  std::string base_, install_, data_, wininit_;
};

// The tree has several levels and a sibling branch, in both the machine's and the user's part of
// the registry. RegDeleteKey on NT refuses a key that has subkeys, so the levels must be removed
// from the bottom up.
TEST_F(CleanUp, RegistryTreesGoCompletely) {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const char* key : {"Software\\Aldrith\\Quell\\A\\B\\C", "Software\\Aldrith\\Quell\\D"}) {
      HKEY k = nullptr;
      ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                ERROR_SUCCESS);
      RegSetValueExA(k, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
      RegCloseKey(k);
    }
  }
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  EXPECT_EQ(Call("_CleanRegistry@4", session.handle()), 0u);
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root, "Software\\Aldrith\\Quell", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    if (k) RegCloseKey(k);
    // The deletion has to stop at Quell: its parent key must still open.
    EXPECT_EQ(RegOpenKeyExA(root, "Software\\Aldrith", 0, KEY_READ, &k), ERROR_SUCCESS);
    if (k) RegCloseKey(k);
  }
  EXPECT_EQ(Call("_CleanRegistry@4", session.handle()), 0u);  // nothing left: still 0
  // The helper does report a tree that is not there. It is the action that takes this for success,
  // as the second call above shows.
  EXPECT_EQ(ksvmsi::DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Aldrith\\Quell"),
            ERROR_FILE_NOT_FOUND);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Aldrith");
}

// Files that can be deleted must go at once, files held open must be registered for deletion at
// the next start, and files outside the action's list must stay.
TEST_F(CleanUp, NamedFilesGoAndFilesInUseGoAtTheNextStart) {
  WriteValue("Software\\Aldrith\\Quell", "InstallDir", install_);  // with a trailing backslash
  WriteValue("Software\\Aldrith\\Quell", "DataFolder", data_);     // without
  const Names removed = {install_ + "KRELL.GID", data_ + "\\CUSTOM"};
  const Names in_use = {install_ + "KSVUM.DAT", data_ + "\\CATS.DAT"};
  // The action ties each name to a folder: CATS.DAT is removed from the data folder and KSVUM.DAT
  // from the install folder. The same names in the other folder, or with a longer ending, must
  // survive.
  const Names bystanders = {install_ + "OTHER.DAT", install_ + "CATS.DAT",
                            install_ + "KSVUM.DAT.old", data_ + "\\KSVUM.DAT"};
  for (const auto* list : {&removed, &in_use, &bystanders}) {
    for (const std::string& path : *list) Touch(path);
  }
  // Held open without sharing by "another program".
  std::vector<HANDLE> held;
  for (const std::string& path : in_use) {
    // A share mode of 0 makes Windows refuse the deletion while this handle is open, which forces
    // the action to put it off.
    held.push_back(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(held.back(), INVALID_HANDLE_VALUE) << path;
  }
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  EXPECT_EQ(Call("_CleanUpFiles@4", session.handle()), 0u);
  // Closed after the action has run. The files stay even now, because their deletion is registered
  // for the next start.
  for (HANDLE h : held) CloseHandle(h);
  for (const std::string& path : removed) EXPECT_FALSE(Exists(path)) << path;
  for (const std::string& path : in_use) EXPECT_TRUE(Exists(path)) << path;
  for (const std::string& path : bystanders) EXPECT_TRUE(Exists(path)) << path;

  // Platform 2 keeps postponed deletions in the registry. The other one has the [Rename] section
  // of WININIT.INI, where a line "NUL=" with the short path deletes the file.
  if (ksvmsi::GetPlatform() == 2) {
    const std::string pending = PendingRenames();
    for (const std::string& path : in_use)
      EXPECT_NE(pending.find(ShortPath(path)), std::string::npos) << pending;
  } else {
    // One NUL line each, the first one kept.
    const std::string wininit = ReadTextFile(wininit_);
    const std::string first = "NUL=" + ShortPath(in_use[0]) + "\r\n";
    const std::string second = "NUL=" + ShortPath(in_use[1]) + "\r\n";
    EXPECT_NE(wininit.find("[Rename]"), std::string::npos) << wininit;
    EXPECT_NE(wininit.find(first), std::string::npos) << wininit;
    EXPECT_NE(wininit.find(second), std::string::npos) << wininit;
    EXPECT_EQ(wininit.find("QTX"), std::string::npos) << wininit;
  }
}

// The victim folder holds files with names the action deletes, so their survival shows that the
// two folder values were not followed. One value climbs out of its folder with "..", the other is
// a relative path.
TEST_F(CleanUp, FoldersThatLeadElsewhereAreNotFollowed) {
  const std::string victim = base_ + "Victim\\";
  CreateDirectoryA(victim.c_str(), nullptr);
  Touch(victim + "CATS.DAT");
  Touch(victim + "KSVUM.DAT");
  // install_ is base_ plus "Install Folder\", so "..\Victim" leads from there to the victim
  // folder.
  WriteValue("Software\\Aldrith\\Quell", "InstallDir", install_ + "..\\Victim");
  WriteValue("Software\\Aldrith\\Quell", "DataFolder", "KSV Quell\\Victim");  // relative
  Session session("rows.msi");
  ASSERT_EQ(session.open_error(), 0u);
  EXPECT_EQ(Call("_CleanUpFiles@4", session.handle()), 0u);
  EXPECT_TRUE(Exists(victim + "CATS.DAT"));
  EXPECT_TRUE(Exists(victim + "KSVUM.DAT"));
  // No folder values at all: nothing to do.
  DeleteTree("Software\\Aldrith");
  EXPECT_EQ(Call("_CleanUpFiles@4", session.handle()), 0u);
}

// ---- update-service registration and account objects (stand-in COM servers) ----

class ComStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    log_ = std::string(temp) + "ksvmsi-com-standin.log";
    DeleteFileA(log_.c_str());
    WriteValue(kSettings, "Log", log_);
    ASSERT_EQ(RunProgram("regsvr32 /s \"" + ProgramFolder() + "ksvmsi_com_standin.dll\"", 60000),
              0u);
    ASSERT_EQ(session_.open_error(), 0u);
  }
  void TearDown() override {
    // The result is ignored, because some tests have unregistered the server themselves by this
    // point.
    RunProgram("regsvr32 /s /u \"" + ProgramFolder() + "ksvmsi_com_standin.dll\"", 60000);
    DeleteTree("Software\\KSVTest");
    DeleteFileA(log_.c_str());
  }
  // Reads the log and then deletes it, so a call returns what was logged since the one before.
  // Calling it twice for the same action gives an empty list the second time.
  Names Calls() {
    Names lines;
    std::string text = ReadTextFile(log_), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else if (c != '\r') {
        line += c;
      }
    }
    DeleteFileA(log_.c_str());
    return lines;
  }
  static constexpr char kSettings[] = "Software\\KSVTest\\StandIn";
  std::string log_;
  Session session_{"rows.msi"};
};

const char kId1[] = "{C0DA9CA0-758C-11d3-9778-005004D12CC3}";
const char kId2[] = "{C0DA9CA1-758C-11d3-9778-005004D12CC3}";
const char kId3[] = "{C0DA9CA2-758C-11d3-9778-005004D12CC3}";

// The calls of one product's registration: add, then (when added) its descriptive name and,
// for products 2 and 3, its class identifier.
Names ProductCalls(int product, bool added) {
  // The product number starts at 1, so the tables are read at product - 1. The null entry in
  // classes marks product 1, which gets no class identifier.
  const char* ids[] = {kId1, kId2, kId3};
  const char* names[] = {"Fendral", "Fendral - URL", "Fendral - Andere"};
  const char* descriptions[] = {"Fendral - Programmaktualisierungen",
                                "Fendral - URL-Aktualisierungen",
                                "Fendral - Sicherheitsaktualisierungen"};
  const char* classes[] = {nullptr, "{1C13629E-23C5-4A3F-AE92-2E6350ABDC81}",
                           "{3E4E1B8D-781C-11D3-9C30-00C04FB59D98}"};
  const std::string id = ids[product - 1];
  Names calls = {"3|" + std::string(names[product - 1]) + "|1.0|German||vt8 " + id};
  // The add call is logged even when it fails; what is missing then are the calls that follow it.
  if (!added) return calls;
  calls.push_back("5|" + id + "|DescriptiveName|" + descriptions[product - 1]);
  if (classes[product - 1]) calls.push_back("10|" + id + "|" + classes[product - 1] + "|51");
  return calls;
}

// One registration object serves all three products in order and is released after the last. A
// successful run writes nothing to the debugger.
TEST_F(ComStandIn, InstallRegistersTheThreeProducts) {
  DebugMonitor debug;
  ASSERT_TRUE(debug.ok());
  EXPECT_EQ(Call("_KSVInstallSF@4", session_.handle()), 0u);
  Names expected = {"create registration {17580E5E-7B07-11D2-BF1F-00A024D73444}"};
  for (int product = 1; product <= 3; ++product) {
    for (const std::string& call : ProductCalls(product, true)) expected.push_back(call);
  }
  expected.push_back("release|registration");
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(debug.Texts(1, 300), Names{});
}

TEST_F(ComStandIn, EachFailedAddSetsItsBitAndTheOthersGoOn) {
  // The result is a set of bits: product n contributes 1 << (n - 1), so the single failures give
  // 1, 2 and 4, and "*", which makes all three fail, gives 1 + 2 + 4 = 7.
  const struct {
    const char* fail;
    UINT result;
    Names texts;
  } cases[] = {
      {kId1, 1, {"ERROR_REGISTER_1 descriptive name"}},
      {kId2, 2, {"ERROR_REGISTER_2 Command line"}},
      {kId3, 4, {"ERROR_REGISTER_3 rules"}},
      {"*",
       7,
       {"ERROR_REGISTER_1 descriptive name", "ERROR_REGISTER_2 Command line",
        "ERROR_REGISTER_3 rules"}},
  };
  for (const auto& c : cases) {
    WriteValue(kSettings, "FailAdd", c.fail);
    DebugMonitor debug;
    ASSERT_TRUE(debug.ok());
    EXPECT_EQ(Call("_KSVInstallSF@4", session_.handle()), c.result) << c.fail;
    Names expected = {"create registration {17580E5E-7B07-11D2-BF1F-00A024D73444}"};
    for (int product = 1; product <= 3; ++product) {
      // For the result 2, product 1 gives 2 & 1 = 0 and is expected with its full calls, while
      // product 2 gives 2 & 2 and is expected with the add call alone.
      const bool fails = c.result & (1u << (product - 1));
      for (const std::string& call : ProductCalls(product, !fails)) expected.push_back(call);
    }
    expected.push_back("release|registration");
    // Reading the calls also empties the log for the next case.
    EXPECT_EQ(Calls(), expected) << c.fail;
    EXPECT_EQ(debug.Texts(c.texts.size(), 5000), c.texts) << c.fail;
  }
}

// Removal needs one call for each identifier, in the order of registration, on a single object
// that is released at the end.
TEST_F(ComStandIn, UninstallRemovesTheThreeProducts) {
  EXPECT_EQ(Call("_KSVUninstallSF@4", session_.handle()), 0u);
  EXPECT_EQ(Calls(), (Names{"create registration {17580E5E-7B07-11D2-BF1F-00A024D73444}",
                            std::string("4|") + kId1, std::string("4|") + kId2,
                            std::string("4|") + kId3, "release|registration"}));
}

TEST_F(ComStandIn, WithoutTheRegistrationObject) {
  RunProgram("regsvr32 /s /u \"" + ProgramFolder() + "ksvmsi_com_standin.dll\"", 60000);
  DebugMonitor debug;
  ASSERT_TRUE(debug.ok());
  // A result of its own, outside the bits 1, 2 and 4 of the products. No product is attempted
  // without the object.
  EXPECT_EQ(Call("_KSVInstallSF@4", session_.handle()), 16u);
  EXPECT_EQ(debug.Texts(1, 5000), Names{"ERROR_COCREATE Could CoCreate SFProduct Reg Object"});
  // The uninstall action answers 0 here too, so a missing update service does not stop the removal
  // of the product.
  EXPECT_EQ(Call("_KSVUninstallSF@4", session_.handle()), 0u);
  EXPECT_EQ(Calls(), Names{});
}

TEST_F(ComStandIn, WithoutTheStringTable) {
  // A copy of the DLL whose string table is emptied.
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string copy = std::string(temp) + "ksvmsi-nostrings.dll";
  ASSERT_TRUE(CopyFileA((ProgramFolder() + "ksvmsi.dll").c_str(), copy.c_str(), FALSE));
  // FALSE keeps the DLL's other resources, so string block 1 is the only thing that changes.
  HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  // Block 1 (strings 0 to 15) replaced by sixteen empty strings.
  WORD empty_block[16] = {};
  // Type 6 is RT_STRING. A string is stored as a length word followed by its characters, so
  // sixteen zero words form a complete block of empty strings.
  ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(1), 1033, empty_block,
                              sizeof empty_block));
  // FALSE writes the change to the file; TRUE would discard it. This has to be finished before the
  // copy is loaded.
  ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
  HMODULE stripped = LoadLibraryA(copy.c_str());
  ASSERT_NE(stripped, nullptr);
  char text[16] = {};
  // LoadString answers 0 for an empty string, which confirms that the copy really lost its texts.
  ASSERT_EQ(LoadStringA(stripped, 1, text, sizeof text), 0);
  // Taken straight from the stripped copy: Call() looks exports up by name alone and cannot be
  // pointed at another module.
  auto install = reinterpret_cast<Action>(
      reinterpret_cast<void*>(GetProcAddress(stripped, "_KSVInstallSF@4")));
  auto uninstall = reinterpret_cast<Action>(
      reinterpret_cast<void*>(GetProcAddress(stripped, "_KSVUninstallSF@4")));
  ASSERT_TRUE(install && uninstall);
  {
    DebugMonitor debug;
    ASSERT_TRUE(debug.ok());
    // Without its strings the install action reports 128 and the uninstall action 0. Both stop
    // before they create a COM object, as the empty call list below shows.
    EXPECT_EQ(install(session_.handle()), 128u);
    EXPECT_EQ(uninstall(session_.handle()), 0u);
    EXPECT_EQ(debug.Texts(2, 5000),
              (Names{"Error Load Strings", "Error Load String in uninstall"}));
  }
  EXPECT_EQ(Calls(), Names{});
  // A loaded DLL cannot be deleted, so it is unloaded first.
  FreeLibrary(stripped);
  DeleteFileA(copy.c_str());
}

TEST_F(ComStandIn, ComInAnotherModelOnThisThread) {
  // Initialised multithreaded already: the apartment model cannot be had.
  harness::Thread other([&] {
    // COM's threading model is fixed for each thread, so this runs on a thread of its own. A later
    // CoInitialize asks for the apartment model and fails with RPC_E_CHANGED_MODE.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    DebugMonitor debug;
    ASSERT_TRUE(debug.ok());
    EXPECT_EQ(Call("_KSVInstallSF@4", session_.handle()), 8u);
    EXPECT_EQ(debug.Texts(1, 5000), Names{"Could CoInitialize COM"});
    EXPECT_EQ(Call("_KSVUninstallSF@4", session_.handle()), 0u);
    // Balances the CoInitializeEx above. A failed CoInitialize must not be balanced, which is why
    // ComScope checks its result before it calls CoUninitialize.
    CoUninitialize();
  });
  other.join();
  EXPECT_EQ(Calls(), Names{});
}

// The command line is built from the registered Program Files folder and is quoted whether or not
// the folder contains a blank.
TEST_F(ComStandIn, UpdaterCommandLineIsQuoted) {
  const char* current = "Software\\Microsoft\\Windows\\CurrentVersion";
  const std::string saved = ReadValue(current, "ProgramFilesDir");
  ksvmsi::SetModule(LoadKsvmsi());
  const struct {
    std::string folder;
    UINT result;
    std::string command;
  } cases[] = {
      {"C:\\Program Files", 0, "\"C:\\Program Files\\Aldrith\\Skyfetch\\SFALL.EXE\""},
      {"D:\\Programme", 0, "\"D:\\Programme\\Aldrith\\Skyfetch\\SFALL.EXE\""},
      // A quote would end the path early, and leaving the folder out would make a path below the
      // current drive's root: the value is refused and the property stays as it was.
      {"C:\\x\" /evil \"C:\\y", 1603, "<untouched>"},
      {"C:\\Program Files\"", 1603, "<untouched>"},
  };
  for (const auto& c : cases) {
    WriteValue(current, "ProgramFilesDir", c.folder);
    // Set again for each case, because an accepted folder before it has replaced the sentinel.
    session_.Set("RUNSKYFETCHSTRING", "<untouched>");
    EXPECT_EQ(Call("_KSVFixupSF@4", session_.handle()), c.result) << c.folder;
    EXPECT_EQ(session_.Get("RUNSKYFETCHSTRING"), c.command) << c.folder;
  }
  // This fixture does not restore the value by itself, unlike the one for the folder helpers.
  WriteValue(current, "ProgramFilesDir", saved);
  ksvmsi::SetModule(nullptr);
}

TEST_F(ComStandIn, UserTypeFromTheAccountObjects) {
  WriteValue(kSettings, "UserType", "Administrator");
  session_.Set("KSVUserType", "<untouched>");
  EXPECT_EQ(Call("_KSVDetectUserType@4", session_.handle()), 0u);
  EXPECT_EQ(session_.Get("KSVUserType"), "Administrator");
  // Each object is obtained through the one before it: the root gives the second, that one the
  // third, and the third answers the query for the value. They are released in the opposite order,
  // with the root last.
  EXPECT_EQ(Calls(),
            (Names{"create account {7E425F60-59BE-11D3-AF4D-00600811C705}", "account root|3",
                   "account second|3", "account third|query interface",
                   "account query|3|user type|0", "account value|3", "release|account value",
                   "release|account third", "release|account second", "release|account root"}));
  // At most 63 characters.
  WriteValue(kSettings, "UserType", std::string(70, 'T'));
  // A longer type is cut and not refused: 70 letters come back as 63.
  EXPECT_EQ(Call("_KSVDetectUserType@4", session_.handle()), 0u);
  EXPECT_EQ(session_.Get("KSVUserType"), std::string(63, 'T'));
}

TEST_F(ComStandIn, AnyFailingStepLeavesTheUserTypeEmpty) {
  WriteValue(kSettings, "UserType", "Administrator");
  // Every object obtained before the failing step is released.
  const Names released_after[] = {
      {},
      {"release|account root"},
      {"release|account second", "release|account root"},
      {"release|account third", "release|account second", "release|account root"},
      {"release|account third", "release|account second", "release|account root"},
      {"release|account value", "release|account third", "release|account second",
       "release|account root"},
  };
  // The expected releases are at step - 1. Steps 4 and 5 share a list, because step 4 obtains no
  // new object to release; from step 6 on the value object is there as well.
  for (int step = 1; step <= 6; ++step) {
    WriteValue(kSettings, "FailAccountStep", std::to_string(step));
    session_.Set("KSVUserType", "<untouched>");
    EXPECT_EQ(Call("_KSVDetectUserType@4", session_.handle()), 0u) << step;
    EXPECT_EQ(session_.Get("KSVUserType"), "") << step;
    Names releases;
    for (const std::string& call : Calls()) {
      // Searching backwards from position 0 can match at the start only, so this is a test for the
      // prefix.
      if (call.rfind("release|", 0) == 0) releases.push_back(call);
    }
    EXPECT_EQ(releases, released_after[step - 1]) << "failing step " << step;
  }
  // With the server unregistered not even the first object can be created, and the outcome must be
  // the same empty type.
  RunProgram("regsvr32 /s /u \"" + ProgramFolder() + "ksvmsi_com_standin.dll\"", 60000);
  session_.Set("KSVUserType", "<untouched>");
  EXPECT_EQ(Call("_KSVDetectUserType@4", session_.handle()), 0u);
  EXPECT_EQ(session_.Get("KSVUserType"), "");
}

// ---- end to end: msiexec ----

class EndToEnd : public Services {
 protected:
  void SetUp() override {
    // The services are cleaned by the base fixture, since the package's actions create and change
    // the same entries as the tests above.
    Services::SetUp();
    DeleteTree("Software\\KSVTest");
  }
  void TearDown() override {
    // A product left installed by a failed check is removed by its product code.
    char product[39] = {};
    // Looks the product up by its upgrade code; 39 characters hold a product code of 38 and the
    // terminator. This comes before the registry and the services are cleaned, because the removal
    // runs actions that work on both.
    if (MsiEnumRelatedProductsA("{9C8B7A6D-5E4F-4321-8FED-CBA987654321}", 0, 0, product) ==
        ERROR_SUCCESS)
      RunProgram(std::string("msiexec /x ") + product + " /qn", 60000);
    DeleteTree("Software\\KSVTest");
    Services::TearDown();
  }
  // Installs or removes the package without any dialog and writes a verbose log, which the tests
  // search afterwards. Property assignments go into extra. The result is what RunProgram returns
  // for msiexec.
  static DWORD Msiexec(const std::string& verb, const std::string& log, const std::string& extra) {
    return RunProgram("msiexec " + verb + " \"" + PackageFolder() + "e2e.msi\" /qn /l*v \"" +
                          PackageFolder() + log + "\" " + extra,
                      120000);
  }
};

TEST_F(EndToEnd, InstallAndRemoveThroughMsiexec) {
  ASSERT_TRUE(CreateTestService("NetBT", {"Tcpip"}));
  ASSERT_TRUE(CreateTestService("DHCP", {}));
  // Another installation holds the single-instance mutex.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, "KSVTestEndToEndMutex");
  ASSERT_NE(mutex, nullptr);
  // The mutex is owned by this process while msiexec runs in another one, so the check for a
  // running installation has to answer "No".
  const DWORD install_result = Msiexec("/i", "install.log",
                                       "KSVTESTONE=\"from the command line\" "
                                       "SINGLEINSTANCEMUTEXNAME=KSVTestEndToEndMutex");
  // Released before the result is checked, so a failed installation leaves no owned mutex behind.
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  ASSERT_EQ(install_result, 0u);
  const std::string install_log = ReadTextFile(PackageFolder() + "install.log");
  // The verbose log lists the final property values; "(S)" marks those of the installer's server
  // side.
  EXPECT_NE(install_log.find("Property(S): ONLYINSTANCE = No"), std::string::npos);
  for (const char* action :
       {"KSVDump", "KSVLoad", "KSVIsRunning", "KSVInstallDriver", "KSVCreateDependencies"}) {
    // The log ends each action with a line that carries its name and return value, where 1 means
    // success.
    const size_t at = install_log.find(std::string(": ") + action + ". Return value 1.");
    EXPECT_NE(at, std::string::npos) << action << " did not succeed:\n" << install_log;
  }
  // The load after the overwrite brought the dumped text back, and consumed the value.
  EXPECT_NE(install_log.find("Property(S): KSVTESTONE = from the command line"), std::string::npos);
  // (The package is a 32-bit one: the installer puts its own value in the 32-bit view where
  // there is one.)
  std::string loaded = ReadValue("Software\\KSVTest\\E2E", "Loaded", "<missing>", KEY_WOW64_32KEY);
  // Wine reporting Windows 98 ignores the view flag, but the key is there under its own name.
  if (loaded == "<missing>") loaded = ReadValue("Software\\Wow6432Node\\KSVTest\\E2E", "Loaded");
  if (loaded == "<missing>") loaded = ReadValue("Software\\KSVTest\\E2E", "Loaded");
  EXPECT_EQ(loaded, "from the command line");
  // The dump wrote this value and the load deleted it after use, so it must be gone once the
  // installation is over.
  EXPECT_EQ(ReadValue("Software\\KSVTest\\E2E", "DumpedOne"), "<missing>");
  // The driver entry points at the installed file in its short form.
  char short_path[MAX_PATH] = {};
  const std::string installed = ReadValue(std::string(kServices) + "QUELLDRV", "ImagePath");
  EXPECT_NE(GetShortPathNameA(installed.c_str(), short_path, MAX_PATH), 0u) << installed;
  // The short form of a path that is short already is the path itself, so equality shows that the
  // entry holds the short form.
  EXPECT_EQ(installed, short_path);
  EXPECT_EQ(ReadDword(std::string(kServices) + "QUELLDRV", "Start"), 2u);
  EXPECT_EQ(ServiceDependencies("QUELLDRV"), Names{"Tcpip"});
  EXPECT_EQ(ServiceDependencies("NetBT"), (Names{"Tcpip", "QUELLDRV"}));
  EXPECT_EQ(ServiceDependencies("DHCP"), Names{"QUELLDRV"});

  // Removal with four of the five filters present: one debugger line, one box answered.
  for (const char* name : {"DNSFILT", "FWFILT", "HTTPFILT", "NDISFILT"})
    ASSERT_TRUE(CreateTestService(name, {}));
  DebugMonitor debug;
  ASSERT_TRUE(debug.ok());
  // The filter action shows its box even in an installation without dialogs. Nobody would click
  // it, and msiexec would wait.
  BoxAnswerer boxes;
  ASSERT_EQ(Msiexec("/x", "remove.log", ""), 0u);
  const std::string remove_log = ReadTextFile(PackageFolder() + "remove.log");
  for (const char* action : {"KSVDeleteDependencies", "KSVUninstallDriver", "KSVDeleteFilters"}) {
    EXPECT_NE(remove_log.find(std::string(": ") + action + ". Return value 1."), std::string::npos)
        << action << " did not succeed:\n"
        << remove_log;
  }
  EXPECT_FALSE(ServiceExists("QUELLDRV"));
  EXPECT_EQ(ServiceDependencies("NetBT"), Names{"Tcpip"});
  EXPECT_EQ(ServiceDependencies("DHCP"), Names{});
  for (const char* name : {"DNSFILT", "FWFILT", "HTTPFILT", "NDISFILT"})
    EXPECT_FALSE(ServiceExists(name)) << name;
  // ALDFILT is the one filter that was not created, so it is the only one reported.
  EXPECT_EQ(debug.Texts(1, 5000), Names{"DeleteService Failed on - ALDFILT"});
  const std::vector<BoxAnswerer::Box> shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Unable to Remove all of the Filters");
}

TEST_F(EndToEnd, ChecksRegistrationAndCleanUpThroughMsiexec) {
  // The outside components: the stand-in COM servers, a component window, an integrator window,
  // and the access manager's leftovers.
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string com_log = std::string(temp) + "ksvmsi-e2e-com.log";
  DeleteFileA(com_log.c_str());
  WriteValue("Software\\KSVTest\\StandIn", "Log", com_log);
  WriteValue("Software\\KSVTest\\StandIn", "UserType", "Poweruser");
  const std::string standin = "\"" + ProgramFolder() + "ksvmsi_com_standin.dll\"";
  ASSERT_EQ(RunProgram("regsvr32 /s " + standin, 60000), 0u);
  const std::string leftovers = std::string(temp) + "KSV E2E Quell";
  CreateDirectoryA(leftovers.c_str(), nullptr);
  CloseHandle(CreateFileA((leftovers + "\\KSVUM.DAT").c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, 0, nullptr));
  WriteValue("Software\\Aldrith\\Quell", "InstallDir", leftovers);
  WriteValue("Software\\Aldrith\\Quell\\Settings", "x", "1");

  ASSERT_EQ(Msiexec("/i", "checks.log",
                    "INSTALLDIR=\"C:\\KSV E2E\\\" NOBACKSLASHINSTALLDIR=\"C:\\KSV E2E\\\""),
            0u);
  const std::string install_log = ReadTextFile(PackageFolder() + "checks.log");
  // Both folder properties were passed with a closing backslash. INSTALLDIR must keep it, and
  // NOBACKSLASHINSTALLDIR must have lost it.
  for (const char* line :
       {"Property(S): KSVInstallDirIsValid = 1", "Property(S): INSTALLDIR = C:\\KSV E2E\\",
        "Property(S): KSVGoodNamePassword = 1", "Property(S): DefaultName = Anna",
        "Property(S): NOBACKSLASHINSTALLDIR = C:\\KSV E2E",
        "Property(S): KSVUserType = Poweruser"}) {
    EXPECT_NE(install_log.find(line), std::string::npos) << line << "\n" << install_log;
  }
  // The updater's command line: the Program Files folder the actions see, quoted.
  char program_files[261] = {};
  // The helper is asked in this process for the folder the action should have used, so the
  // expected command line follows the prefix and is not written out here.
  ksvmsi::SetModule(LoadKsvmsi());
  ASSERT_TRUE(ksvmsi::GetProgramFilesDir(program_files, sizeof program_files));
  ksvmsi::SetModule(nullptr);
  EXPECT_NE(install_log.find(std::string("Property(S): RUNSKYFETCHSTRING = \"") + program_files +
                             "\\Aldrith\\Skyfetch\\SFALL.EXE\""),
            std::string::npos);
  const std::string registered = ReadTextFile(com_log);
  for (const char* id : {kId1, kId2, kId3}) {
    EXPECT_NE(registered.find(std::string("|vt8 ") + id), std::string::npos) << registered;
    EXPECT_NE(registered.find(std::string("5|") + id + "|DescriptiveName|"), std::string::npos);
  }
  // The log is deleted between the two phases, so what is read after the removal comes from the
  // removal alone.
  DeleteFileA(com_log.c_str());

  {
    StandIn windows({"WardexStats|Stats|stay", "ALDIntegratorWnd|Integrator|close"});
    ASSERT_TRUE(windows.started());
    BoxAnswerer boxes;  // no filter services here: the filter action says so
    ASSERT_EQ(Msiexec("/x", "checks-remove.log", ""), 0u);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    const std::string remove_log = ReadTextFile(PackageFolder() + "checks-remove.log");
    EXPECT_NE(remove_log.find("Closing window with class \"WardexStats\" title \"\"."),
              std::string::npos)
        << remove_log;
    // The shutdown action's message comes first and the integrator's close request second, which
    // fixes the order of the two actions in the removal.
    EXPECT_EQ(windows.Messages(),
              (Names{"WardexStats|Stats|0x0BD0", "ALDIntegratorWnd|Integrator|0x0010"}));
  }
  const std::string calls = ReadTextFile(com_log);
  for (const char* id : {kId1, kId2, kId3})
    EXPECT_NE(calls.find(std::string("4|") + id), std::string::npos) << calls;
  // The file clean-up finds its folder through InstallDir in this key. That both the key and
  // KSVUM.DAT are gone shows that the files were handled before the registry tree was deleted.
  EXPECT_FALSE(KeyExists("Software\\Aldrith\\Quell"));
  EXPECT_EQ(GetFileAttributesA((leftovers + "\\KSVUM.DAT").c_str()), INVALID_FILE_ATTRIBUTES);
  RunProgram("regsvr32 /s /u " + standin, 60000);
  DeleteFileA(com_log.c_str());
}

}  // namespace
