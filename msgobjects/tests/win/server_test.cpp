// The real zlmsg.dll as COM loads it: class objects, object and lock counts, the objects' own
// interfaces, and self-registration through regsvr32 with the registry read back.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "test_support.h"
#include "zlmsg.h"

using namespace zltest;

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using PlainFn = HRESULT(STDAPICALLTYPE*)();

// The order carries meaning: the registration test indexes this array and kClassNames together,
// treats entries 0 to 5 as filters and entry 6 as the message class, and expects only entries 2 to
// 5 to have an IsService value. A new filter has to go in before CLSID_MsgObject, and the literal
// bounds there move with it.
const GUID* const kAllClasses[] = {&CLSID_WhatsNewFilter, &CLSID_UnreadFilter, &CLSID_TipsFilter,
                                   &CLSID_SupportFilter,  &CLSID_UpgradeFilter, &CLSID_UpdateFilter,
                                   &CLSID_MsgObject};
const char* const kClassNames[] = {"What's New Filter",    "Unread Messages Filter",
                                   "Tips and Tricks Filter", "Service and Support Filter",
                                   "Product Upgrade Filter", "Product Update Filter",
                                   "Zerlin Message"};
const char kFilters[] = "Software\\Aldrith\\Shared Technology\\Mervane\\Message Filters";
const char kMervane[] = "Software\\Aldrith\\Shared Technology\\Mervane";

// StringFromGUID2 writes 38 characters, braces included, plus a terminator, so 64 is ample. The
// length of -1 makes the conversion carry the terminator across, which the return through a char
// pointer relies on.
std::string Braced(const GUID& id) {
  wchar_t w[64];
  StringFromGUID2(id, w, 64);
  char a[64];
  WideCharToMultiByte(CP_ACP, 0, w, -1, a, sizeof a, nullptr, nullptr);
  return a;
}

std::string ClassKey(const GUID& id) { return "CLSID\\" + Braced(id); }

class Server : public ::testing::Test {
 protected:
  // The asserts here are fatal, so a test body runs only with all four exports resolved and no
  // object alive. The last one means that a reference leaked while the library stays loaded shows
  // up in the next test as well.
  void SetUp() override {
    module_ = LoadLibraryA(LibraryPath().c_str());
    ASSERT_NE(module_, nullptr) << LibraryPath() << " error " << GetLastError();
    get_class_object_ = Export<GetClassObjectFn>("DllGetClassObject");
    can_unload_ = Export<PlainFn>("DllCanUnloadNow");
    register_ = Export<PlainFn>("DllRegisterServer");
    unregister_ = Export<PlainFn>("DllUnregisterServer");
    ASSERT_TRUE(get_class_object_ && can_unload_ && register_ && unregister_);
    ASSERT_EQ(can_unload_(), S_OK) << "nothing is alive before a test";
  }
  void TearDown() override {
    // TearDown runs even after a failed SetUp, when module_ may still be null.
    if (module_) FreeLibrary(module_);
  }

  template <typename F>
  F Export(const char* name) {
    // The step through void* avoids compiler warnings about casting between unlike function
    // pointer types. A missing export comes back as null and is caught by the assert in SetUp.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  // The caller owns the returned reference and must release it, otherwise DllCanUnloadNow keeps
  // answering S_FALSE.
  IClassFactory* Factory(const GUID& clsid) {
    IClassFactory* f = reinterpret_cast<IClassFactory*>(0x1);
    EXPECT_EQ(get_class_object_(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    return f;
  }

  HMODULE module_ = nullptr;
  GetClassObjectFn get_class_object_ = nullptr;
  PlainFn can_unload_ = nullptr, register_ = nullptr, unregister_ = nullptr;
};

TEST_F(Server, ClassObjectsForTheSevenClassesOnly) {
  for (const GUID* id : kAllClasses) {
    IUnknown* unk = nullptr;
    ASSERT_EQ(get_class_object_(*id, IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK) << Braced(*id);
    ASSERT_NE(unk, nullptr);
    EXPECT_EQ(can_unload_(), S_FALSE) << "a live class object keeps the library";
    // Starting from a non-null junk value lets the null check below prove that the failed call
    // cleared the pointer, rather than merely leaving it alone.
    IDispatch* disp = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)), E_NOINTERFACE);
    EXPECT_EQ(disp, nullptr);
    // A result of 0 also shows that the refused QueryInterface took no reference.
    EXPECT_EQ(unk->Release(), 0u);
    EXPECT_EQ(can_unload_(), S_OK);
  }
  void* p = reinterpret_cast<void*>(0x1);
  // An interface id stands in as a well-formed GUID that names no class, so the refusal has to
  // come from the class lookup.
  EXPECT_EQ(get_class_object_(IID_IMsgObject, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  // A class object asked for an interface it lacks is destroyed again.
  p = reinterpret_cast<void*>(0x1);
  // The class is known but the interface is not one a class object has. The S_OK from
  // DllCanUnloadNow further down shows that no class object is left counted.
  EXPECT_EQ(get_class_object_(CLSID_MsgObject, IID_IMsgObject, &p), E_INVALIDARG);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(can_unload_(), S_OK);
}

// Three things keep the library loaded here: a message, a filter and a server lock. They are
// dropped one at a time, and DllCanUnloadNow must stay at S_FALSE until the last has gone.
TEST_F(Server, CanUnloadNowWhileObjectsAndLocksLive) {
  IClassFactory* messages = Factory(CLSID_MsgObject);
  IClassFactory* filters = Factory(CLSID_TipsFilter);
  ASSERT_TRUE(messages && filters);
  IMsgObject* message = nullptr;
  IMsgFilter* filter = nullptr;
  ASSERT_EQ(messages->CreateInstance(nullptr, IID_IMsgObject, reinterpret_cast<void**>(&message)), S_OK);
  ASSERT_EQ(filters->CreateInstance(nullptr, IID_IMsgFilter, reinterpret_cast<void**>(&filter)), S_OK);
  // The lock is taken through a class object that is released on the next line, so it has to
  // outlive the object it was taken through.
  EXPECT_EQ(messages->LockServer(TRUE), S_OK);
  EXPECT_EQ(messages->Release(), 0u);
  EXPECT_EQ(filters->Release(), 0u);
  EXPECT_EQ(can_unload_(), S_FALSE) << "message, filter and lock alive";
  EXPECT_EQ(message->Release(), 0u);
  EXPECT_EQ(can_unload_(), S_FALSE) << "filter and lock alive";
  EXPECT_EQ(filter->Release(), 0u);
  EXPECT_EQ(can_unload_(), S_FALSE) << "lock alive";
  // The unlock goes through a newly fetched class object, which works only if the lock count
  // belongs to the library and not to one class object. That object is itself counted, hence one
  // more S_FALSE before its release.
  IClassFactory* again = Factory(CLSID_MsgObject);
  EXPECT_EQ(again->LockServer(FALSE), S_OK);
  EXPECT_EQ(can_unload_(), S_FALSE) << "class object alive";
  again->Release();
  EXPECT_EQ(can_unload_(), S_OK);
}

// Each class is asked for an aggregate, for the other kind's interface and for a reserved one, and
// must refuse all three. Only then is a real instance made and its reference count followed down
// to zero.
TEST_F(Server, CreateInstanceRules) {
  for (const GUID* id : kAllClasses) {
    IClassFactory* f = Factory(*id);
    ASSERT_NE(f, nullptr);
    bool is_message = IsEqualGUID(*id, CLSID_MsgObject);
    const IID& own = is_message ? IID_IMsgObject : IID_IMsgFilter;
    const IID& other = is_message ? IID_IMsgFilter : IID_IMsgObject;
    void* p = reinterpret_cast<void*>(0x1);
    // Any non-null outer object will do to ask for aggregation, so the class object itself is
    // passed.
    IUnknown* outer = reinterpret_cast<IUnknown*>(f);
    EXPECT_EQ(f->CreateInstance(outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f->CreateInstance(nullptr, other, &p), E_NOINTERFACE) << Braced(*id);
    EXPECT_EQ(p, nullptr);
    p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IMsgReserved, &p), E_NOINTERFACE);
    IUnknown* obj = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&obj)), S_OK);
    IUnknown* own_if = nullptr;
    EXPECT_EQ(obj->QueryInterface(own, reinterpret_cast<void**>(&own_if)), S_OK);
    // Both interfaces share one count: creation gives 1, QueryInterface makes it 2, this release
    // returns 1 and the next returns 0.
    EXPECT_EQ(own_if->Release(), 1u);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(f->Release(), 0u);
    EXPECT_EQ(can_unload_(), S_OK) << "a refused instance leaves nothing behind";
  }
}

TEST_F(Server, FilterTextsComeFromTheResourceLibrary) {
  struct Case {
    const GUID* id;
    const char* name;
    const char* type;
    bool has_description;
  } cases[] = {
      {&CLSID_WhatsNewFilter, "What's New", "", false},
      {&CLSID_UnreadFilter, "Unread Messages", "", false},
      {&CLSID_TipsFilter, "Tips and Tricks", "Tips and Tricks", true},
      {&CLSID_SupportFilter, "Service and Support", "Service and Support", true},
      {&CLSID_UpgradeFilter, "Product Upgrades", "Upgrade Notification", true},
      {&CLSID_UpdateFilter, "Product Updates", "Skyfetch Notification", true},
  };
  for (const auto& c : cases) {
    IClassFactory* f = Factory(*c.id);
    IMsgFilter* filter = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IMsgFilter, reinterpret_cast<void**>(&filter)), S_OK);
    // The filter must go on working after its class object is released; every call below depends
    // on that.
    f->Release();
    char buf[256] = "sentinel";
    // A non-zero start value makes the later check for 0 prove that GetName wrote to it.
    DWORD reserved = 77;
    EXPECT_EQ(filter->GetName(buf, sizeof buf, &reserved), S_OK);
    EXPECT_STREQ(buf, c.name);
    EXPECT_EQ(reserved, 0u);
    // The size passed counts the terminator. "What's New" has 10 characters, so 11 must succeed
    // and 10 must be refused.
    DWORD exact = DWORD(strlen(c.name) + 1);
    EXPECT_EQ(filter->GetName(buf, exact, nullptr), S_OK);
    // The buffer is refilled so that the refused call can be seen to leave it untouched, with no
    // truncated name in it.
    strcpy(buf, "sentinel");
    EXPECT_EQ(filter->GetName(buf, exact - 1, nullptr), E_INVALIDARG);
    EXPECT_STREQ(buf, "sentinel");
    EXPECT_EQ(filter->GetTypeName(buf, sizeof buf), S_OK);
    EXPECT_STREQ(buf, c.type);
    EXPECT_EQ(filter->GetDescription(buf, sizeof buf), S_OK);
    // Only the presence of a description is compared, not its wording.
    EXPECT_EQ(strlen(buf) > 0, c.has_description) << buf;
    EXPECT_EQ(filter->SetFolder(nullptr), E_INVALIDARG);
    EXPECT_EQ(filter->SetFolder(""), E_INVALIDARG);
    // ProgramDir ends in a backslash, so this also covers a folder given with a trailing
    // separator.
    EXPECT_EQ(filter->SetFolder(ProgramDir().c_str()), S_OK);
    EXPECT_EQ(filter->SetFolder((ProgramDir() + "no such folder").c_str()), MSG_E_NOFOLDER);
    EXPECT_EQ(filter->Reserved(0), E_NOTIMPL);
    filter->Release();
  }
}

// Registration by regsvr32 and removal by regsvr32 /u, read back from the registry.
class Registration : public Server {
 protected:
  // Removing any earlier registration first gives each test the same start. The exit code is
  // ignored because there may be nothing to remove.
  void SetUp() override {
    Server::SetUp();
    Regsvr32(LibraryPath(), true);
  }
  void TearDown() override {
    Regsvr32(LibraryPath(), true);
    // Only the pruning test creates this key. It is deleted here so that it goes even when that
    // test stops at a failed assert; in the other tests the call just fails.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, (std::string(kMervane) + "\\Other").c_str());
    Server::TearDown();
  }
};

TEST_F(Registration, Regsvr32WritesEveryKeyAndUnregisterRemovesThem) {
  ASSERT_EQ(Regsvr32(LibraryPath(), false), 0);
  std::string short_path = ShortPath(LibraryPath());
  for (size_t i = 0; i < 7; ++i) {
    std::string key = ClassKey(*kAllClasses[i]);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key, nullptr), kClassNames[i]);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr), short_path);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + "\\Version", nullptr), "1.0.0.691");
    // The message class is registered under CLSID only, so the filter list is checked for the
    // first six entries.
    if (i < 6) {
      std::string filter = std::string(kFilters) + "\\" + Braced(*kAllClasses[i]);
      EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, filter)) << filter;
      // ReadDword gives -1 for a missing value, so the first two filters must have no IsService
      // value. The key was checked just before, so -1 cannot come from a missing key here.
      EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, filter, "IsService"), i < 2 ? -1 : 1) << filter;
    }
  }
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string(kFilters) + "\\" + Braced(CLSID_MsgObject)));
  // The server a host finds is the library itself, by its short path.
  EXPECT_NE(GetFileAttributesA(short_path.c_str()), INVALID_FILE_ATTRIBUTES);

  ASSERT_EQ(Regsvr32(LibraryPath(), true), 0);
  for (const GUID* id : kAllClasses) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(*id)));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kFilters));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMervane)) << "pruned when nothing else is under it";
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software")) << "pruning stops at a key that holds something";
}

TEST_F(Registration, PruningKeepsAncestorsThatHoldSomethingElse) {
  ASSERT_EQ(Regsvr32(LibraryPath(), false), 0);
  HKEY other;
  // The extra key sits beside Message Filters. Removal must therefore take the filters key and
  // stop at its parent, which still has a child.
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, (std::string(kMervane) + "\\Other").c_str(), &other), ERROR_SUCCESS);
  RegCloseKey(other);
  ASSERT_EQ(Regsvr32(LibraryPath(), true), 0);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kFilters));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kMervane));
  // Unregistering again with nothing registered is not an error.
  EXPECT_EQ(unregister_(), S_FALSE);
}

// A server file already registered for a class: newer leaves the key untouched, older is replaced.
TEST_F(Registration, VersionComparisonAgainstTheRegisteredFile) {
  // A newer registered file is refused with a code that depends on the class: E_ABORT for the
  // message class, E_FAIL for a filter. The other two rows expect success and the entry replaced.
  struct Case {
    const char* stand_in;
    const GUID* id;
    HRESULT want;
  } cases[] = {
      {"zlmsg_v700.dll", &CLSID_MsgObject, E_ABORT},
      {"zlmsg_v600.dll", &CLSID_MsgObject, S_OK},
      {"zlmsg_v700.dll", &CLSID_UpgradeFilter, E_FAIL},
      {"zlmsg_v691.dll", &CLSID_UpdateFilter, S_OK},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left behind. The result is not checked, since there may be
    // nothing registered.
    unregister_();
    std::string stand_in = ProgramDir() + c.stand_in;
    ASSERT_NE(GetFileAttributesA(stand_in.c_str()), INVALID_FILE_ATTRIBUTES) << stand_in;
    std::string key = ClassKey(*c.id) + "\\InprocServer32";
    HKEY k;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, key.c_str(), &k), ERROR_SUCCESS);
    // The size of REG_SZ data includes the terminator, hence the extra byte.
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(stand_in.c_str()),
                   DWORD(stand_in.size() + 1));
    RegCloseKey(k);
    // Called in this process to see the exact HRESULT, which the exit code of regsvr32 does not
    // pass on.
    EXPECT_EQ(register_(), c.want) << c.stand_in;
    std::string now = ReadString(HKEY_CLASSES_ROOT, key, nullptr);
    if (SUCCEEDED(c.want))
      EXPECT_EQ(now, ShortPath(LibraryPath())) << c.stand_in;
    else
      EXPECT_EQ(now, stand_in) << "a newer registration is left untouched";
  }
  // Through regsvr32 too: a newer server registered makes it fail.
  unregister_();
  std::string stand_in = ProgramDir() + "zlmsg_v700.dll";
  HKEY k;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, (ClassKey(CLSID_MsgObject) + "\\InprocServer32").c_str(), &k), ERROR_SUCCESS);
  RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(stand_in.c_str()), DWORD(stand_in.size() + 1));
  RegCloseKey(k);
  EXPECT_NE(Regsvr32(LibraryPath(), false), 0);
  // The refused registration must not write a Version key beside the entry it found either.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ClassKey(CLSID_MsgObject) + "\\Version", nullptr), "<missing>");
}

}  // namespace

namespace {

// The language resource library beside the library: ZLRES + the user's language when present,
// else ZLRESEN.DLL. A second run of this test sets a German user locale (ZLMSG_EXPECT_LANGUAGE=DE)
// with no ZLRESDE.DLL built, so the English library must serve it too.
TEST(Locale, EnglishResourceLibraryServesWhenNoneForTheLanguage) {
  char lang[16] = "";
  ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, lang, sizeof lang), 0);
  if (const char* want = std::getenv("ZLMSG_EXPECT_LANGUAGE")) {
    // Guards the second run: if the locale was not really switched, the test would pass without
    // trying the fallback.
    ASSERT_EQ(std::string(lang).substr(0, 2), want) << "the run's user locale";
  }
  // The first two letters of the abbreviation pick the library: DEU gives ZLRESDE.DLL, ENU gives
  // ZLRESEN.DLL. In the first case that file must be absent, or the fallback would not be
  // exercised.
  std::string own = std::string("ZLRES") + std::string(lang).substr(0, 2) + ".DLL";
  if (own != "ZLRESEN.DLL") {
    ASSERT_EQ(GetFileAttributesA((ProgramDir() + own).c_str()), INVALID_FILE_ATTRIBUTES) << own;
  }
  HMODULE module = LoadLibraryA(LibraryPath().c_str());
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<GetClassObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  IClassFactory* f = nullptr;
  ASSERT_EQ(get(CLSID_TipsFilter, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  IMsgFilter* filter = nullptr;
  ASSERT_EQ(f->CreateInstance(nullptr, IID_IMsgFilter, reinterpret_cast<void**>(&filter)), S_OK);
  char name[64] = "";
  EXPECT_EQ(filter->GetName(name, sizeof name, nullptr), S_OK);
  EXPECT_STREQ(name, "Tips and Tricks") << "text 29 of ZLRESEN.DLL";
  // The full path matches only a module loaded from that folder. GetModuleHandle adds no
  // reference, so there is nothing to free for it.
  HMODULE english = GetModuleHandleA((ProgramDir() + "ZLRESEN.DLL").c_str());
  EXPECT_NE(english, nullptr) << "ZLRESEN.DLL is loaded from the library's folder";
  // Both objects run code inside the module, so they must be released before FreeLibrary.
  filter->Release();
  f->Release();
  FreeLibrary(module);
}

}  // namespace
