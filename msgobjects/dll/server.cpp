// The library's entry points: process attach and detach, the class objects, DllGetClassObject and
// DllCanUnloadNow.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <new>

#include "classes.h"
#include "module.h"
#include "msg_filter.h"
#include "msg_object.h"
#include "zlmsg.h"

namespace zlmsg {

namespace {

// Live objects and server locks are counted apart; DllCanUnloadNow needs both at zero. Interlocked
// calls change them, as objects may be made and freed on different threads.
volatile LONG g_objects = 0;
volatile LONG g_locks = 0;
HMODULE g_module = nullptr;
// Created in Attach and deleted at process detach. ModuleShortPath and Resources dereference these
// pointers without a check, so they may be called only between the two.
std::string* g_short_path = nullptr;
ResourceModule* g_resources = nullptr;

// Both class objects: a plain reference count that starts at 0 and deletes the object at 0.
class ClassFactoryBase : public IClassFactory, private CountedObject {
 public:
  // Virtual because Release and DllGetClassObject delete the derived factories through this base.
  virtual ~ClassFactoryBase() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Guarded([&]() -> HRESULT {
      if (!ppv) return E_POINTER;
      if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
      }
      *ppv = nullptr;
      return E_NOINTERFACE;
    });
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    return Guarded([&]() -> HRESULT {
      // The qualified name reaches the library's lock counter. Unqualified, it would find this
      // method again and recurse without end.
      zlmsg::LockServer(lock != FALSE);
      return S_OK;
    });
  }

 protected:
  // Hands out a new object the way both factories do: AddRef, QueryInterface, Release, so a
  // failed QueryInterface leaves no object behind.
  template <typename T>
  static HRESULT Hand(T* object, REFIID riid, void** ppv) {
    if (!object) return E_OUTOFMEMORY;
    // The temporary reference keeps the object alive during the query. For a MsgObject, whose
    // count starts at 0, it goes to 1, then 2 on success, and back to 1 for the caller; on failure
    // Release brings it to 0.
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }

 private:
  ULONG refs_ = 0;
};

// One factory class serves all the filters in kFilterClasses; only the rule given to the new
// MsgFilter differs.
class FilterClassFactory final : public ClassFactoryBase {
 public:
  FilterClassFactory(const GUID& clsid, RuleKind rule)
      : clsid_(clsid), clsid_text_(GuidString(clsid)), rule_(rule) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return Guarded([&]() -> HRESULT {
      // Cleared before the checks, so a caller that passed a pointer finds null after each
      // refusal.
      if (ppv) *ppv = nullptr;
      if (outer) return CLASS_E_NOAGGREGATION;
      if (!ppv) return E_POINTER;
      // A filter without its rule still exists; its methods then report E_OUTOFMEMORY.
      return Hand(new (std::nothrow) MsgFilter(MakeRule(rule_)), riid, ppv);
    });
  }

 private:
  GUID clsid_;
  std::string clsid_text_;
  RuleKind rule_;
};

class MsgClassFactory final : public ClassFactoryBase {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return Guarded([&]() -> HRESULT {
      if (ppv) *ppv = nullptr;
      if (outer) return CLASS_E_NOAGGREGATION;
      if (!ppv) return E_POINTER;
      return Hand(new (std::nothrow) MsgObject(), riid, ppv);
    });
  }
};

}  // namespace

// Read by DllGetClassObject to find the rule for a class id, and by registration and
// unregistration to go through the filter keys. The last column decides whether the IsService
// value is written.
const FilterClass kFilterClasses[6] = {
    {&CLSID_WhatsNewFilter, "What's New Filter", RuleKind::kWhatsNew, false},
    {&CLSID_UnreadFilter, "Unread Messages Filter", RuleKind::kUnread, false},
    {&CLSID_TipsFilter, "Tips and Tricks Filter", RuleKind::kTips, true},
    {&CLSID_SupportFilter, "Service and Support Filter", RuleKind::kSupport, true},
    {&CLSID_UpgradeFilter, "Product Upgrade Filter", RuleKind::kUpgrade, true},
    {&CLSID_UpdateFilter, "Product Update Filter", RuleKind::kUpdate, true},
};
const char kMessageClassName[] = "Zerlin Message";

// Braces, hyphens and 32 upper-case hex digits make 38 characters, which fit the buffer with their
// terminator.
std::string GuidString(const GUID& id) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return buf;
}

void ObjectCreated() { InterlockedIncrement(&g_objects); }
void ObjectDestroyed() { InterlockedDecrement(&g_objects); }
LONG ObjectCount() { return g_objects; }
void LockServer(bool lock) {
  if (lock)
    InterlockedIncrement(&g_locks);
  else
    InterlockedDecrement(&g_locks);
}
LONG LockCount() { return g_locks; }
HMODULE ModuleHandle() { return g_module; }
const std::string& ModuleShortPath() { return *g_short_path; }
ResourceModule& Resources() { return *g_resources; }

}  // namespace zlmsg

using namespace zlmsg;

namespace {

// Sets up the module's globals at attach and removes them at detach; thread notifications fall
// through to TRUE. The short path has to exist before the resource module, which is built from it.
bool Attach(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    char path[MAX_PATH] = "", short_path[MAX_PATH] = "";
    GetModuleFileNameA(instance, path, sizeof path);
    // Returns 0 on failure, or the size needed when the buffer is too small; in both cases the
    // long path is used instead.
    DWORD n = GetShortPathNameA(path, short_path, sizeof short_path);
    g_short_path = new (std::nothrow) std::string(n > 0 && n < sizeof short_path ? short_path : path);
    if (!g_short_path) return FALSE;
    g_resources = new (std::nothrow) ResourceModule(instance, *g_short_path);
    if (!g_resources) return FALSE;
    // Makes the choice of language library during attach, so later calls only return the result.
    g_resources->Instance();
    INITCOMMONCONTROLSEX icc{sizeof icc, 0x4FF};
    InitCommonControlsEx(&icc);
  } else if (reason == DLL_PROCESS_DETACH) {
    // At process exit the system unloads the resource library itself; freeing it there is unsafe.
    if (g_resources && reserved) g_resources->KeepAtExit();
    // Also reached after a failed attach, when either pointer may still be null; deleting null
    // does nothing.
    delete g_resources;
    g_resources = nullptr;
    delete g_short_path;
    g_short_path = nullptr;
  }
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  // The loader's frames are not ours to unwind through: an attach that runs out of memory fails.
  return SUCCEEDED(
      Guarded([&]() -> HRESULT { return Attach(instance, reason, reserved) ? S_OK : E_FAIL; }));
}

// Makes the factory that fits the class id and hands it out through its own QueryInterface, which
// leaves the caller the only reference. An unknown class gives CLASS_E_CLASSNOTAVAILABLE; a null
// ppv or an interface the factory lacks gives E_INVALIDARG.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return Guarded([&]() -> HRESULT {
    ClassFactoryBase* factory = nullptr;
    // Plain new is used here, and the filter factory also builds a string, so either can throw
    // when memory runs out.
    try {
      for (const FilterClass& c : kFilterClasses)
        if (IsEqualCLSID(rclsid, *c.clsid)) factory = new FilterClassFactory(rclsid, c.rule);
      if (IsEqualCLSID(rclsid, CLSID_MsgObject)) factory = new MsgClassFactory();
    } catch (const std::bad_alloc&) {
      factory = nullptr;  // no class object was made: the class is not available
    }
    if (!factory) {
      if (ppv) *ppv = nullptr;
      return CLASS_E_CLASSNOTAVAILABLE;
    }
    if (ppv && SUCCEEDED(factory->QueryInterface(riid, ppv))) return S_OK;
    // The failed query added no reference, so the count is still 0. Release would wrap it below
    // zero and never delete the factory.
    delete factory;
    if (ppv) *ppv = nullptr;
    return E_INVALIDARG;
  });
}

// The lock count lets a client keep the library loaded between uses, even while it holds no
// object.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return (ObjectCount() == 0 && LockCount() == 0) ? S_OK : S_FALSE;
}
