// Stand-in for two outside components, as in-process COM servers: the update service's
// registration object and the suite's account objects. Each implements its interface by method
// number only and appends every call with its arguments to a log, one line each. Settings under
// HKEY_LOCAL_MACHINE "Software\KSVTest\StandIn": "Log" (the log file), "FailAdd" (an identifier
// whose "add" fails, or "*"), "UserType" (the type reported), "FailAccountStep" (1 creation,
// 2 and 3 the two steps, 4 the interface query, 5 the "user type" query, 6 the text).
#include <windows.h>
// windows.h first.
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <new>
#include <string>

namespace {

// Filled by DllMain on process attach. DllRegisterServer needs it because GetModuleFileNameA with
// a null handle gives the path of the host program, not of this DLL.
HMODULE g_module = nullptr;
// Number of live Counted objects, changed only by interlocked calls in that class. DllCanUnloadNow
// reads it. The two factories are static and do not count.
LONG g_objects = 0;

const CLSID kRegistrationClass = {
    0x17580E5F, 0x7B07, 0x11D2, {0xBF, 0x1F, 0x00, 0xA0, 0x24, 0xD7, 0x34, 0x44}};
const IID kRegistrationInterface = {
    0x17580E5E, 0x7B07, 0x11D2, {0xBF, 0x1F, 0x00, 0xA0, 0x24, 0xD7, 0x34, 0x44}};
const CLSID kAccountClass = {
    0xE3871F20, 0x5A83, 0x11D3, {0xAF, 0x4F, 0x00, 0x60, 0x08, 0x11, 0xC7, 0x05}};
const IID kAccountRootInterface = {
    0x7E425F60, 0x59BE, 0x11D3, {0xAF, 0x4D, 0x00, 0x60, 0x08, 0x11, 0xC7, 0x05}};
const IID kAccountQueryInterface = {
    0x7E425F65, 0x59BE, 0x11D3, {0xAF, 0x4D, 0x00, 0x60, 0x08, 0x11, 0xC7, 0x05}};

// Opens the key afresh on every call, so a test can change a setting while the DLL stays loaded. A
// missing key or value reads as an empty string. One byte of the zeroed buffer is held back, so a
// value stored without its zero still ends.
std::string Setting(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\KSVTest\\StandIn", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return "";
  char value[1024] = {};
  DWORD size = sizeof value - 1;
  RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return value;
}

// Opens, appends and closes for each line, so a line is in the file by the time the logged call
// returns and another process can read it. Without a "Log" setting the line is dropped.
void Record(const std::string& line) {
  const std::string log = Setting("Log");
  if (log.empty()) return;
  if (FILE* file = std::fopen(log.c_str(), "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

// A null pointer becomes visible text, so the log tells it apart from an empty string.
std::string Narrow(const wchar_t* text) {
  if (!text) return "<null>";
  char buffer[1024] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer - 1, nullptr, nullptr);
  return buffer;
}

// A BSTR's text, checked to be one: its length prefix must match the text.
std::string FromBstr(BSTR text) {
  if (!text) return "<null>";
  // SysStringLen reads the length stored in front of the text, while lstrlenW stops at the first
  // zero. A BSTR with a zero inside is therefore reported here too: length 5 with a zero at index
  // 2 compares 5 with 2.
  if (SysStringLen(text) != static_cast<UINT>(lstrlenW(text))) return "<not a BSTR>";
  return Narrow(text);
}

// The text form is 38 characters with braces, 39 with its zero, so 40 is enough.
std::string GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return Narrow(text);
}

// A missing or non-numeric setting gives 0, which matches none of the steps 1 to 6, so nothing
// fails by default.
int FailingAccountStep() {
  return atoi(Setting("FailAccountStep").c_str());
}

// Reference counting shared by all stand-in objects; the last release is logged.
class Counted {
 public:
  // Keeps the pointer, not a copy, so the name has to outlive the object; the callers here pass
  // string literals. The new object starts with one reference, which belongs to its creator.
  explicit Counted(const char* name) : name_(name) { InterlockedIncrement(&g_objects); }
  virtual ~Counted() { InterlockedDecrement(&g_objects); }
  ULONG AddRefImpl() { return InterlockedIncrement(&refs_); }
  // The new count is kept in a local because refs_ is gone after "delete this". The log line is
  // written first since it reads name_. The virtual destructor makes the delete through this base
  // destroy the whole object.
  ULONG ReleaseImpl() {
    const ULONG left = InterlockedDecrement(&refs_);
    if (left == 0) {
      Record(std::string("release|") + name_);
      delete this;
    }
    return left;
  }

 private:
  const char* name_;
  LONG refs_ = 1;
};

// Ends in the signature of QueryInterface without a body, so each class that uses it writes that
// body in braces directly after the macro.
#define STANDIN_IUNKNOWN                       \
  ULONG STDMETHODCALLTYPE AddRef() override {  \
    return AddRefImpl();                       \
  }                                            \
  ULONG STDMETHODCALLTYPE Release() override { \
    return ReleaseImpl();                      \
  }                                            \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override

// The order of declaration is the contract: IUnknown fills vtable slots 0 to 2, so M3 lands in
// slot 3 and M10 in slot 10. Adding, removing or moving a method shifts the later ones. The
// parameters must match the caller as well, because under 32-bit stdcall the called method removes
// them from the stack.
struct IRegistrationByNumber : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE M3(BSTR, BSTR, BSTR, BSTR, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE M4(BSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE M5(BSTR, BSTR, BSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE M6() = 0;
  virtual HRESULT STDMETHODCALLTYPE M7() = 0;
  virtual HRESULT STDMETHODCALLTYPE M8() = 0;
  virtual HRESULT STDMETHODCALLTYPE M9() = 0;
  virtual HRESULT STDMETHODCALLTYPE M10(BSTR, GUID, long) = 0;
};

// Logs what it is asked and changes nothing else. M3 can be made to fail by a setting, M4, M5 and
// M10 succeed, and M6 to M9 answer E_NOTIMPL.
class Registration : public IRegistrationByNumber, Counted {
 public:
  Registration() : Counted("registration") {}
  STANDIN_IUNKNOWN {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, kRegistrationInterface))
      return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IRegistrationByNumber*>(this);
    return S_OK;
  }
  // The variant is logged with its type number, and its text only if it is a BSTR: one holding "X"
  // gives "vt8 X", an empty one "vt0 " and a null pointer "<no variant>".
  HRESULT STDMETHODCALLTYPE M3(BSTR name, BSTR version, BSTR language, BSTR reserved,
                               VARIANT* id) override {
    std::string id_text = "<no variant>";
    if (id)
      id_text =
          "vt" + std::to_string(id->vt) + " " + (id->vt == VT_BSTR ? FromBstr(id->bstrVal) : "");
    // Logged before the failure is decided, so a failing add also leaves its line.
    Record("3|" + FromBstr(name) + "|" + FromBstr(version) + "|" + FromBstr(language) + "|" +
           FromBstr(reserved) + "|" + id_text);
    // "*" fails every add, even one without a variant. Any other value must equal the identifier
    // exactly, including case.
    const std::string fail = Setting("FailAdd");
    if (!fail.empty() &&
        (fail == "*" || (id && id->vt == VT_BSTR && FromBstr(id->bstrVal) == fail)))
      return E_FAIL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE M4(BSTR id) override {
    Record("4|" + FromBstr(id));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE M5(BSTR id, BSTR name, BSTR value) override {
    Record("5|" + FromBstr(id) + "|" + FromBstr(name) + "|" + FromBstr(value));
    return S_OK;
  }
  // M6 to M9 hold their slots so that M10 keeps its number; a call to one shows up in the log as
  // "unexpected method" with that number.
  HRESULT STDMETHODCALLTYPE M6() override { return Unexpected(6); }
  HRESULT STDMETHODCALLTYPE M7() override { return Unexpected(7); }
  HRESULT STDMETHODCALLTYPE M8() override { return Unexpected(8); }
  HRESULT STDMETHODCALLTYPE M9() override { return Unexpected(9); }
  // The class id arrives by value, sixteen bytes, not as a pointer.
  HRESULT STDMETHODCALLTYPE M10(BSTR id, GUID class_id, long kind) override {
    Record("10|" + FromBstr(id) + "|" + GuidText(class_id) + "|" + std::to_string(kind));
    return S_OK;
  }

 private:
  HRESULT Unexpected(int method) {
    Record("unexpected method " + std::to_string(method));
    return E_NOTIMPL;
  }
};

// The account objects: each answers method 3.
struct IAccountByNumber : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE M3(void** out) = 0;
};
// Its M3 takes other arguments than the one above. AccountThird implements both as overloads, each
// reached through its own vtable.
struct IAccountQueryByNumber : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE M3(const wchar_t* name, void** out, long flags) = 0;
};

// End of the account chain: its M3 hands out text instead of another object.
class AccountValue : public IAccountByNumber, Counted {
 public:
  AccountValue() : Counted("account value") {}
  STANDIN_IUNKNOWN {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IAccountByNumber*>(this);
    return S_OK;
  }
  // Returns the "UserType" setting as wide text. On the two error returns the caller's pointer is
  // left as it was.
  HRESULT STDMETHODCALLTYPE M3(void** out) override {
    Record("account value|3");
    if (FailingAccountStep() == 6) return E_FAIL;
    const std::string type = Setting("UserType");
    wchar_t wide[512] = {};
    MultiByteToWideChar(CP_ACP, 0, type.c_str(), -1, wide, 511);
    // Counts the ending zero: "Admin" has 5 characters and takes 12 bytes.
    const size_t bytes = (lstrlenW(wide) + 1) * sizeof(wchar_t);
    // Memory from the COM task allocator passes to the caller, who releases it with CoTaskMemFree.
    auto* text = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!text) return E_OUTOFMEMORY;
    memcpy(text, wide, bytes);
    *out = text;
    return S_OK;
  }
};

// The third object: a step that also answers the query interface.
class AccountThird : public IAccountByNumber, public IAccountQueryByNumber, Counted {
 public:
  AccountThird() : Counted("account third") {}
  // Both bases bring their own IUnknown, and this one override serves both, so a reference taken
  // through either interface counts on the same object.
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The request is logged before step 4 can refuse it, so the log shows that the caller got this
    // far.
    if (IsEqualIID(iid, kAccountQueryInterface)) {
      Record("account third|query interface");
      if (FailingAccountStep() == 4) return E_NOINTERFACE;
      // The cast below selects the base whose slot 3 is the three-argument M3. The two bases sit
      // at different addresses, so a pointer to the other one would lead to the wrong method.
      AddRef();
      *out = static_cast<IAccountQueryByNumber*>(this);
      return S_OK;
    }
    // IUnknown is answered through the same base each time, as COM compares these pointers to tell
    // whether two interfaces belong to one object.
    if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IAccountByNumber*>(this);
    return S_OK;
  }
  // Not a step of the chain: the way on is through the query interface and the M3 below.
  HRESULT STDMETHODCALLTYPE M3(void**) override { return E_NOTIMPL; }
  // The new AccountValue's first reference goes to the caller, so no AddRef is needed.
  HRESULT STDMETHODCALLTYPE M3(const wchar_t* name, void** out, long flags) override {
    Record("account query|3|" + Narrow(name) + "|" + std::to_string(flags));
    if (FailingAccountStep() == 5) return E_FAIL;
    *out = static_cast<IAccountByNumber*>(new AccountValue());
    return S_OK;
  }
};

// One class plays two objects. The root has step 2 and its M3 creates "account second" with step
// 3, whose M3 creates the AccountThird. Only the root answers the root interface.
class AccountStep : public IAccountByNumber, Counted {
 public:
  AccountStep(const char* name, int step) : Counted(name), name_(name), step_(step) {}
  STANDIN_IUNKNOWN {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !(step_ == 2 && IsEqualIID(iid, kAccountRootInterface)))
      return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IAccountByNumber*>(this);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE M3(void** out) override {
    Record(std::string(name_) + "|3");
    // step_ is also the number in "FailAccountStep", so 2 stops at the root and 3 at the second
    // object.
    if (FailingAccountStep() == step_) return E_FAIL;
    if (step_ == 2) {
      *out = static_cast<IAccountByNumber*>(new AccountStep("account second", 3));
    } else {
      *out = static_cast<IAccountByNumber*>(new AccountThird());
    }
    return S_OK;
  }

 private:
  // Kept here as well because the copy in Counted is private to that class.
  const char* name_;
  int step_;
};

// Exists only as the two globals below, so its reference counts are constants and Release never
// deletes.
class Factory : public IClassFactory {
 public:
  explicit Factory(bool registration) : registration_(registration) {}
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Aggregation is refused, as these objects have no support for an outer IUnknown.
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* object = nullptr;
    if (registration_) {
      Record("create registration " + GuidText(iid));
      object = static_cast<IRegistrationByNumber*>(new (std::nothrow) Registration());
    } else {
      // Logged before step 1 fails, so a refused creation is still seen.
      Record("create account " + GuidText(iid));
      if (FailingAccountStep() == 1) return E_FAIL;
      object = static_cast<IAccountByNumber*>(new (std::nothrow) AccountStep("account root", 2));
    }
    if (!object) return E_OUTOFMEMORY;
    // The object starts with one reference and a successful query adds a second. The Release drops
    // the creator's, leaving one for the caller. If the query fails, the same Release destroys the
    // object and logs it.
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  bool registration_;
};

Factory g_registration_factory(true);
Factory g_account_factory(false);

// A null name writes the key's default value. The size includes the ending zero, as REG_SZ data
// should.
bool SetKeyValue(const std::string& key, const char* name, const std::string& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS)
    return false;
  // The result is kept so that the key is closed whether or not the write worked.
  const LONG result =
      RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

// The factories are static, so nothing is allocated here and the query alone decides which
// interfaces are given.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (IsEqualCLSID(clsid, kRegistrationClass))
    return g_registration_factory.QueryInterface(iid, out);
  if (IsEqualCLSID(clsid, kAccountClass)) return g_account_factory.QueryInterface(iid, out);
  return CLASS_E_CLASSNOTAVAILABLE;
}

// S_FALSE tells COM to keep the DLL loaded while an object is alive, since its code would vanish
// under the caller otherwise.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return g_objects == 0 ? S_OK : S_FALSE;
}

// Writes the server path and threading model for both classes, and stops at the first failed
// write; keys written before it stay.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(g_module, path, MAX_PATH);
  for (const CLSID* clsid : {&kRegistrationClass, &kAccountClass}) {
    const std::string key = "CLSID\\" + GuidText(*clsid) + "\\InprocServer32";
    if (!SetKeyValue(key, nullptr, path) || !SetKeyValue(key, "ThreadingModel", "Apartment"))
      return E_FAIL;
  }
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  for (const CLSID* clsid : {&kRegistrationClass, &kAccountClass}) {
    const std::string key = "CLSID\\" + GuidText(*clsid);
    // The subkey goes first, because RegDeleteKey on Windows NT refuses a key that still has
    // subkeys. Results are ignored, so unregistering twice also succeeds.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
  }
  return S_OK;
}
