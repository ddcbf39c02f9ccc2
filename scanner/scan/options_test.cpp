/*
 * Checks that settings survive the trip between an options record and registry text, and that the
 * registry class underneath behaves as those checks assume. The settings tests run against an
 * in-memory registry: raw text is planted with Put, LoadOptions or SaveOptions is run, and the
 * outcome is examined in the record or through Get. Some tests save and load again, so that both
 * directions must agree on names and text forms. The parameterized tests at the end exercise the
 * registry directly, in memory and, on Windows, against the system's own under a scratch key.
 */
#include "scan/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace tarnex {
namespace {

using platform::kRegCurrentUser;
using platform::kRegLocalMachine;

// Ends in a backslash because the expected paths are made by appending the bare file name to it.
constexpr char kLocal[] = "C:\\Program Files\\Tarnex\\";

// The test framework builds a new fixture for each test, so every settings test starts with an
// empty registry.
class OptionsTest : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::string& value) {
    reg_->WriteString(kRegCurrentUser, kOptionsKey, name, value);
  }
  // A failed read leaves the output string as it was, so "<missing>" comes back for an absent
  // value, while a stored empty text comes back as "".
  std::string Get(const std::string& name) {
    std::string v = "<missing>";
    reg_->ReadString(kRegCurrentUser, kOptionsKey, name, &v);
    return v;
  }
  std::unique_ptr<platform::Registry> reg_ = platform::NewMemoryRegistry();
};

TEST_F(OptionsTest, FreshSystemLoadsTheDefaults) {
  optionsrec o;
  // The record is dirtied first: a load that skipped absent values instead of resetting them would
  // leave these behind and fail below.
  o.ignore = {"left over"};
  o.splash = false;
  o.proxy.proxyport = "1";
  LoadOptions(*reg_, kLocal, &o);
  EXPECT_TRUE(o.splash);
  EXPECT_FALSE(o.floppychk || o.updatechk || o.vexorstartup || o.autoscan || o.scanzips ||
               o.scanstealth || o.backup || o.autoclean);
  EXPECT_TRUE(o.ignore.empty());
  EXPECT_TRUE(o.logoptions.log);
  EXPECT_EQ(o.logoptions.filename, std::string(kLocal) + "logfile.txt");
  EXPECT_TRUE(o.logoptions.restrict);
  EXPECT_EQ(o.logoptions.K, 100);
  EXPECT_FALSE(o.proxy.UseProxy || o.proxy.UseDefault);
  EXPECT_EQ(o.proxy.proxyaddress, "");
  EXPECT_EQ(o.proxy.proxyport, "8080");
  EXPECT_EQ(o.proxy.defaultaddress, "");
  EXPECT_EQ(o.proxy.defaultport, "");
}

TEST_F(OptionsTest, StoredValuesAreReadByTheirNames) {
  for (const char* name : {"floppychk", "updatechk", "vexorstartup", "autoscan", "scanzips",
                           "scanstealth", "backup", "autoclean", "UseDefault"})
    Put(name, "1");
  for (const char* name : {"splash", "log", "restrict"}) Put(name, "0");
  Put("filename", "D:\\logs\\t.log");
  // Hexadecimal text for an integer: 0x1F4 is 256 + 240 + 4 = 500, the size limit expected below.
  Put("K", "0x1F4");
  Put("proxyaddress", "proxy.example");
  Put("proxyport", "3128");
  // The count decides how far the list is read: 3 covers ignore0 to ignore2, so ignore3 must not
  // appear in the result.
  Put("ignorecount", "3");
  Put("ignore0", "c:\\windows\\temp\\");
  Put("ignore1", "*.TXT");
  Put("ignore2", ".log");
  Put("ignore3", "beyond the count");
  reg_->WriteString(kRegCurrentUser, kInternetSettingsKey, "ProxyServer", "10.0.0.1:8000");

  optionsrec o;
  o.silent = true;  // never stored: loading keeps it
  LoadOptions(*reg_, kLocal, &o);
  EXPECT_TRUE(o.floppychk && o.updatechk && o.vexorstartup && o.autoscan && o.scanzips &&
              o.scanstealth && o.backup && o.autoclean && o.proxy.UseDefault && o.silent);
  EXPECT_FALSE(o.splash || o.logoptions.log || o.logoptions.restrict);
  EXPECT_EQ(o.logoptions.filename, "D:\\logs\\t.log");
  EXPECT_EQ(o.logoptions.K, 500);
  EXPECT_TRUE(o.proxy.UseProxy);  // from the address, "UseProxy" was never written
  EXPECT_EQ(o.proxy.proxyport, "3128");
  EXPECT_EQ(o.ignore, (std::vector<std::string>{"c:\\windows\\temp\\", "*.TXT", ".log"}));
  EXPECT_EQ(o.proxy.defaultaddress, "10.0.0.1");
  EXPECT_EQ(o.proxy.defaultport, "8000");
}

TEST_F(OptionsTest, UseProxyFollowsTheAddressAndSystemProxyIsSplitAtTheFirstColon) {
  // A stored "1" with no proxyaddress still loads as false, because the address decides. The
  // system text "http=a:1;b:2" is cut at its first colon only, so the later colon stays in the
  // port part.
  Put("UseProxy", "1");
  reg_->WriteString(kRegCurrentUser, kInternetSettingsKey, "ProxyServer", "http=a:1;b:2");
  optionsrec o;
  LoadOptions(*reg_, kLocal, &o);
  EXPECT_FALSE(o.proxy.UseProxy);
  EXPECT_EQ(o.proxy.defaultaddress, "http=a");
  EXPECT_EQ(o.proxy.defaultport, "1;b:2");

  // Without a colon the whole text lands in the port and the address is empty. The same record is
  // loaded again, so this also shows that the earlier "http=a" is cleared.
  reg_->WriteString(kRegCurrentUser, kInternetSettingsKey, "ProxyServer", "justahost");
  LoadOptions(*reg_, kLocal, &o);
  EXPECT_EQ(o.proxy.defaultaddress, "");
  EXPECT_EQ(o.proxy.defaultport, "justahost");
}

TEST_F(OptionsTest, NumbersThatAreNotNumbersReadAsTheDefault) {
  // The fallback is 9, a number no valid case yields, so 9 in the second column means the text was
  // rejected. Hexadecimal covers the full 32-bit pattern, so 0xFFFFFFFF reads as -1, whereas
  // decimal stops at the signed limits: 2147483648 is rejected and -2147483648 is accepted.
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {"250", 250},
      {"0x64", 100},
      {"0XfF", 255},
      {"-5", -5},
      {"+7", 7},
      {"0xFFFFFFFF", -1},
      {"", 9},
      {"12a", 9},
      {"0x", 9},
      {" 1", 9},
      {"1.5", 9},
      {"2147483647", 2147483647},
      {"2147483648", 9},
      {"-2147483648", INT32_MIN},
      {"0x100000000", 9},
      {"-", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRegInteger(c.text, 9), c.want) << c.text;

  Put("K", "lots");
  // "yes" is not a number, so splash falls back to its default of true. "0x1" turns backup on
  // against its default of false, which shows that booleans accept the integer forms too.
  Put("splash", "yes");
  Put("backup", "0x1");
  optionsrec o;
  LoadOptions(*reg_, kLocal, &o);
  EXPECT_EQ(o.logoptions.K, 100);
  EXPECT_TRUE(o.splash);
  EXPECT_TRUE(o.backup);
}

// A missing value within the stored count reads as the default (empty) and nothing after it is
// lost, through loading and saving back; a damaged count neither stalls the load nor adds blanks
// after the last stored value.
TEST_F(OptionsTest, IgnoreListKeepsEveryStoredEntry) {
  // A gap before a stored entry is kept as an empty string, but blanks after the last stored one
  // are dropped: count 3 with only ignore1 gives {"", "b"}, not three entries. ignore99999 lies
  // past kMaxIgnoreEntries and is not reached even under a huge count.
  const struct {
    const char* count;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> expected;
  } cases[] = {
      {"3", {{"ignore0", "a"}, {"ignore2", "c"}}, {"a", "", "c"}},
      {"3", {{"ignore1", "b"}}, {"", "b"}},
      {"2147483647", {{"ignore0", "a"}, {"ignore1", "b"}}, {"a", "b"}},
      {"2147483647", {{"ignore0", "a"}, {"ignore99999", "far"}}, {"a"}},  // beyond the bound
      {"2", {{"ignore0", "a"}, {"ignore5", "not counted"}}, {"a"}},
      {"0", {{"ignore0", "a"}}, {}},
  };
  for (const auto& c : cases) {
    // The cases share one registry, so the previous one must be wiped. Otherwise ignore0 = "a"
    // from the first case would fill the gap that the second expects at the front.
    for (const std::string& name : reg_->ValueNames(platform::kRegCurrentUser, kOptionsKey))
      reg_->DeleteValue(platform::kRegCurrentUser, kOptionsKey, name);
    Put("ignorecount", c.count);
    for (const auto& [name, value] : c.values) Put(name, value);
    optionsrec o;
    LoadOptions(*reg_, kLocal, &o);
    EXPECT_EQ(o.ignore, c.expected) << c.count << " " << c.values.size();
    // Opening Options and pressing Ok writes the list back: every stored entry is still there.
    SaveOptions(*reg_, kLocal, o);
    optionsrec back;
    LoadOptions(*reg_, kLocal, &back);
    EXPECT_EQ(back.ignore, c.expected);
  }
}

TEST_F(OptionsTest, SaveWritesEveryStoredValueAndLoadReadsItBack) {
  optionsrec o = DefaultOptions(kLocal);
  o.splash = false;
  o.scanzips = true;
  // Set to true so that the checks below can tell whether it leaks into the registry or into the
  // reloaded record.
  o.silent = true;
  o.ignore = {"*.TXT", "c:\\temp\\"};
  o.logoptions.K = 300;
  o.logoptions.filename = "E:\\x.log";
  o.proxy.proxyaddress = "p";
  o.proxy.UseProxy = true;
  SaveOptions(*reg_, kLocal, o);

  EXPECT_EQ(Get("splash"), "0");
  EXPECT_EQ(Get("scanzips"), "1");
  EXPECT_EQ(Get("K"), "300");
  EXPECT_EQ(Get("ignorecount"), "2");
  EXPECT_EQ(Get("ignore1"), "c:\\temp\\");
  EXPECT_EQ(Get("UseProxy"), "1");
  EXPECT_EQ(Get("proxyport"), "8080");
  EXPECT_EQ(Get("silent"), "<missing>");
  EXPECT_EQ(Get("defaultport"), "<missing>");
  // The full set of names is compared, so a setting that is added, renamed or no longer written
  // fails here. Sorting removes any dependence on enumeration order; it compares bytes, which puts
  // "K" and the "Use" names before the lower-case ones.
  std::vector<std::string> names = reg_->ValueNames(kRegCurrentUser, kOptionsKey);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "K",           "UseDefault", "UseProxy",     "autoclean", "autoscan",
                       "backup",      "filename",   "floppychk",    "ignore0",   "ignore1",
                       "ignorecount", "log",        "proxyaddress", "proxyport", "restrict",
                       "scanstealth", "scanzips",   "splash",       "updatechk", "vexorstartup"}));

  optionsrec back;
  LoadOptions(*reg_, kLocal, &back);
  EXPECT_FALSE(back.splash);
  EXPECT_TRUE(back.scanzips);
  EXPECT_FALSE(back.silent);
  EXPECT_EQ(back.ignore, o.ignore);
  EXPECT_EQ(back.logoptions.K, 300);
  EXPECT_EQ(back.logoptions.filename, "E:\\x.log");
  EXPECT_TRUE(back.proxy.UseProxy);
}

TEST_F(OptionsTest, SavingAShorterIgnoreListRemovesTheOldEntries) {
  // The old count of 5 marks ignore0 to ignore4 as the list's own. Saving two entries overwrites
  // the first two and must delete ignore2 to ignore4, while names outside that range survive.
  Put("ignorecount", "5");
  for (int i = 0; i < 5; ++i) Put("ignore" + std::to_string(i), "old" + std::to_string(i));
  Put("ignore7", "not ours");  // beyond the stored count: left alone
  Put("ignore03", "not ours");  // not a name the list is written under
  optionsrec o = DefaultOptions(kLocal);
  o.ignore = {"new0", "new1"};
  SaveOptions(*reg_, kLocal, o);
  EXPECT_EQ(Get("ignorecount"), "2");
  EXPECT_EQ(Get("ignore0"), "new0");
  EXPECT_EQ(Get("ignore1"), "new1");
  for (int i = 2; i < 5; ++i) EXPECT_EQ(Get("ignore" + std::to_string(i)), "<missing>") << i;
  EXPECT_EQ(Get("ignore7"), "not ours");
  EXPECT_EQ(Get("ignore03"), "not ours");
}

TEST_F(OptionsTest, MonitorStartUpValueFollowsTheOption) {
  optionsrec o = DefaultOptions(kLocal);
  o.vexorstartup = false;
  SaveOptions(*reg_, kLocal, o);  // never written: removing it is no failure
  std::string v;
  EXPECT_FALSE(reg_->ReadString(kRegLocalMachine, kRunKey, "vexor", &v));

  // Switching the option on and then off shows that saving both creates the start-up value and
  // deletes it again. The value sits under the local machine root, unlike the settings themselves.
  o.vexorstartup = true;
  SaveOptions(*reg_, kLocal, o);
  ASSERT_TRUE(reg_->ReadString(kRegLocalMachine, kRunKey, "vexor", &v));
  EXPECT_EQ(v, std::string(kLocal) + "vexor.exe");

  o.vexorstartup = false;
  SaveOptions(*reg_, kLocal, o);
  EXPECT_FALSE(reg_->ReadString(kRegLocalMachine, kRunKey, "vexor", &v));
}

// The registry itself: the in-memory one everywhere, and the system's own in the Windows build
// (Wine's registry), on a scratch key of this test.
class RegistryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The system registry is borrowed, so memory_ stays null in that case. Its key includes the
    // test name, whose slash before the parameter label is replaced: "ValuesAndKeys/System"
    // becomes "ValuesAndKeys-System".
    if (GetParam()) {
      reg_ = &platform::SystemRegistry();
      key_ = std::string("\\Software\\Tarnex Test\\") +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
      for (char& c : key_)
        if (c == '/') c = '-';
    } else {
      memory_ = platform::NewMemoryRegistry();
      reg_ = memory_.get();
      key_ = "\\Software\\Tarnex Test";
    }
    // Clears what an interrupted earlier run may have left in the system registry. The result is
    // ignored because the key is normally absent.
    reg_->DeleteKey(kRegCurrentUser, key_);
  }
  void TearDown() override { reg_->DeleteKey(kRegCurrentUser, key_); }

  std::unique_ptr<platform::Registry> memory_;
  // Points either into memory_ or at the system registry, and owns neither.
  platform::Registry* reg_ = nullptr;
  std::string key_;
};

TEST_P(RegistryTest, ValuesAndKeys) {
  std::string v = "sentinel";
  EXPECT_FALSE(reg_->KeyExists(kRegCurrentUser, key_));
  EXPECT_FALSE(reg_->ReadString(kRegCurrentUser, key_, "a", &v));
  EXPECT_EQ(v, "sentinel");
  EXPECT_TRUE(reg_->ValueNames(kRegCurrentUser, key_).empty());

  // Written before anything exists under key_, so the write has to create the parent keys as well;
  // the lookup of "\\sub" below relies on that and on key names ignoring case.
  ASSERT_TRUE(reg_->WriteString(kRegCurrentUser, key_ + "\\Sub\\Deeper", "Name", "deep"));
  ASSERT_TRUE(reg_->WriteString(kRegCurrentUser, key_, "a", "one"));
  ASSERT_TRUE(reg_->WriteString(kRegCurrentUser, key_, "A", "two"));  // names ignore case
  ASSERT_TRUE(reg_->WriteString(kRegCurrentUser, key_, "empty", ""));
  EXPECT_TRUE(reg_->KeyExists(kRegCurrentUser, key_ + "\\sub"));
  ASSERT_TRUE(reg_->ReadString(kRegCurrentUser, key_, "a", &v));
  EXPECT_EQ(v, "two");
  ASSERT_TRUE(reg_->ReadString(kRegCurrentUser, key_, "empty", &v));
  EXPECT_EQ(v, "");
  ASSERT_TRUE(reg_->ReadString(kRegCurrentUser, key_ + "\\SUB\\deeper", "name", &v));
  EXPECT_EQ(v, "deep");
  // "a" and "A" are one value, and "empty" is the second; the subkey "Sub" is not counted among
  // the values.
  EXPECT_EQ(reg_->ValueNames(kRegCurrentUser, key_).size(), 2u);

  // Deleting as "A" removes the value written as "a", so the second delete finds nothing and
  // reports false.
  EXPECT_TRUE(reg_->DeleteValue(kRegCurrentUser, key_, "A"));
  EXPECT_FALSE(reg_->DeleteValue(kRegCurrentUser, key_, "a"));
  EXPECT_FALSE(reg_->ReadString(kRegCurrentUser, key_, "a", &v));

  EXPECT_TRUE(reg_->DeleteKey(kRegCurrentUser, key_));  // with its subkeys
  EXPECT_FALSE(reg_->KeyExists(kRegCurrentUser, key_ + "\\Sub\\Deeper"));
  EXPECT_FALSE(reg_->KeyExists(kRegCurrentUser, key_));
  EXPECT_FALSE(reg_->DeleteKey(kRegCurrentUser, key_));
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Both, RegistryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           // Labels the two runs by registry kind in the test names, which SetUp
                           // also builds into the scratch key.
                           return p.param ? "System" : "Memory";
                         });
#else
INSTANTIATE_TEST_SUITE_P(Memory, RegistryTest, ::testing::Values(false));
#endif

}  // namespace
}  // namespace tarnex
