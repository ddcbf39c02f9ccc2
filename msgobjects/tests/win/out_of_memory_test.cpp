// Running out of memory inside the library. Every allocation the library makes ends in the C
// library's malloc, which it imports: the test puts a malloc of its own in the library's import
// table that fails on the Nth call, and runs each call with N = 1, 2, ... until a run makes fewer
// than N allocations. Every run must come back with a result (E_OUTOFMEMORY, or what the call's
// contract gives when a part of it fails) instead of unwinding into the host or ending it.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"
#include "zlmsg.h"

using namespace zltest;

namespace {

using MallocFn = void*(__cdecl*)(size_t);
MallocFn g_real_malloc = nullptr;
long g_fail_at = 0;  // 0: no allocation fails
long g_calls = 0;    // allocations counted while armed

void* __cdecl FailingMalloc(size_t size) {
  if (g_fail_at && ++g_calls == g_fail_at) return nullptr;
  return g_real_malloc(size);
}

// Points the module's import of dll!name at `replacement`; returns the address it held (null when
// the module does not import it by name).
void* PatchImport(HMODULE module, const char* dll, const char* name, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name;
       ++imp) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + imp->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char*>(by_name->Name), name) != 0) continue;
      DWORD old = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      void* previous = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return previous;
    }
  }
  return nullptr;
}

std::string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_DELETEITEM) {
    if (auto* m = reinterpret_cast<IMsgObject*>(reinterpret_cast<NMLISTVIEW*>(lp)->lParam))
      m->Release();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

class OutOfMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(Regsvr32(LibraryPath(), false), 0); }
  static void TearDownTestSuite() { Regsvr32(LibraryPath(), true); }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // A first object loads the library; it stays loaded while the object lives.
    ASSERT_EQ(CoCreateInstance(CLSID_MsgObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMsgObject,
                               reinterpret_cast<void**>(&keep_)),
              S_OK);
    module_ = GetModuleHandleA("zlmsg.dll");
    ASSERT_NE(module_, nullptr);
    g_real_malloc = reinterpret_cast<MallocFn>(
        PatchImport(module_, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&FailingMalloc)));
    ASSERT_NE(g_real_malloc, nullptr) << "the library imports malloc from msvcrt.dll";
    for (int i = 0; i < 3; ++i) {
      MessageFields fields;
      std::string id = std::to_string(10 + i);
      fields.id = id.c_str();
      fields.links = {{1, "one"}, {2, "two"}};
      ASSERT_TRUE(WriteMessage(dir_ / ("2000010100000000" + std::to_string(i) + ".ZLTIP"), fields));
    }
  }

  void TearDown() override {
    g_fail_at = 0;
    if (module_ && g_real_malloc)
      PatchImport(module_, "msvcrt.dll", "malloc", reinterpret_cast<void*>(g_real_malloc));
    for (IUnknown* u : made_) u->Release();
    if (keep_) keep_->Release();
    CoUninitialize();
  }

  // Runs `call` with the Nth allocation failing for every N it reaches. A run with a failure must
  // give E_OUTOFMEMORY or one of `partial`; the run without one must give `whole`. Returns the
  // number of allocations the whole run made.
  template <typename Call>
  long EachAllocationFails(const char* what, Call call, HRESULT whole,
                           std::set<HRESULT> partial = {}) {
    for (long n = 1; n < 20000; ++n) {
      g_calls = 0;
      g_fail_at = n;
      HRESULT hr = call();
      long made = g_calls;
      g_fail_at = 0;
      if (made < n) {
        EXPECT_EQ(Hex(hr), Hex(whole)) << what << " with every allocation granted";
        return made;
      }
      if (hr != E_OUTOFMEMORY && !partial.count(hr))
        ADD_FAILURE() << what << " with allocation " << n << " failing gave " << Hex(hr);
    }
    ADD_FAILURE() << what << " never ran without a failed allocation";
    return 0;
  }

  template <class T>
  T* Keep(T* p) {
    if (p) made_.push_back(p);
    return p;
  }

  // Runs f with no allocation failing and not counted: what a run sets up for itself.
  template <typename F>
  static auto Unarmed(F f) {
    struct Rearm {
      long at = g_fail_at;
      ~Rearm() { g_fail_at = at; }
    } rearm;
    g_fail_at = 0;
    return f();
  }

  IMsgObject* NewMessage() {
    return Unarmed([&] {
      IMsgObject* m = nullptr;
      EXPECT_EQ(CoCreateInstance(CLSID_MsgObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMsgObject,
                                 reinterpret_cast<void**>(&m)),
                S_OK);
      return Keep(m);
    });
  }

  std::string File(int i) const {
    return dir_ / ("2000010100000000" + std::to_string(i) + ".ZLTIP");
  }

  TempDir dir_{"oom"};
  HMODULE module_ = nullptr;
  IMsgObject* keep_ = nullptr;
  std::vector<IUnknown*> made_;
};

TEST_F(OutOfMemory, ClassObjectsAndInstances) {
  auto get_class_object = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
  ASSERT_NE(get_class_object, nullptr);
  for (const GUID* clsid : {&CLSID_TipsFilter, &CLSID_MsgObject}) {
    // No class object could be made: the class is not available.
    EachAllocationFails("DllGetClassObject",
                        [&] {
                          IClassFactory* f = nullptr;
                          HRESULT hr = get_class_object(*clsid, IID_IClassFactory,
                                                        reinterpret_cast<void**>(&f));
                          if (f) f->Release();
                          return hr;
                        },
                        S_OK, {CLASS_E_CLASSNOTAVAILABLE});
  }
  IClassFactory* filters = nullptr;
  ASSERT_EQ(
      get_class_object(CLSID_TipsFilter, IID_IClassFactory, reinterpret_cast<void**>(&filters)),
      S_OK);
  Keep(filters);
  // A filter whose rule could not be made still exists and says so.
  long made = EachAllocationFails(
      "filter CreateInstance",
      [&] {
        IMsgFilter* f = nullptr;
        HRESULT hr = filters->CreateInstance(nullptr, IID_IMsgFilter, reinterpret_cast<void**>(&f));
        if (SUCCEEDED(hr)) {
          char name[64];
          HRESULT named = f->GetName(name, sizeof name, nullptr);
          f->Release();
          if (named == E_OUTOFMEMORY) return E_OUTOFMEMORY;  // made without its rule
        }
        return hr;
      },
      S_OK);
  EXPECT_GT(made, 0) << "making a filter allocates";
}

TEST_F(OutOfMemory, MessageMethods) {
  long made = EachAllocationFails(
      "Open", [&] { return NewMessage()->Open(File(0).c_str(), FALSE); }, S_OK);
  EXPECT_GT(made, 3) << "a load allocates";
  IMsgObject* m = NewMessage();
  ASSERT_EQ(m->Open(File(1).c_str(), FALSE), S_OK);
  std::string text = dir_ / "saved.txt";
  EachAllocationFails(
      "SaveAsText", [&] { return m->SaveAsText(text.c_str()); }, S_OK);
  HDC metafile = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(metafile, nullptr);
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hDC = metafile;
  EachAllocationFails(
      "Print", [&] { return m->Print(&pd); }, S_OK);
  DeleteEnhMetaFile(CloseEnhMetaFile(metafile));
  EachAllocationFails(
      "GetDispInfo of the date",
      [&] {
        // A message of its own each time: the date text is made once and kept.
        IMsgObject* fresh = NewMessage();
        if (Unarmed([&] { return fresh->Open(File(2).c_str(), TRUE); }) != S_OK) return E_FAIL;
        char buf[128] = "";
        NMLVDISPINFOA info{};
        info.item.mask = LVIF_TEXT;
        info.item.iSubItem = 4;
        info.item.pszText = buf;
        info.item.cchTextMax = sizeof buf;
        return fresh->GetDispInfo(&info);
      },
      S_OK);
  IMsgObject* other = NewMessage();
  ASSERT_EQ(other->Open(File(2).c_str(), FALSE), S_OK);
  EachAllocationFails(
      "Compare",
      [&] {
        IMsgObject* fresh = NewMessage();  // loads on demand
        if (Unarmed([&] { return fresh->Open(File(0).c_str(), TRUE); }) != S_OK) return E_FAIL;
        int result = 0;
        return fresh->Compare(other, 0, &result);
      },
      S_OK);
}

TEST_F(OutOfMemory, FilterRefreshAndRegistration) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZlmsgOomHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, "ZlmsgOomHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                              nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(host, nullptr) << "needs a display";
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 380, 280, host,
                              nullptr, wc.hInstance, nullptr);
  IMsgFilter* f = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WhatsNewFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IMsgFilter,
                             reinterpret_cast<void**>(&f)),
            S_OK);
  Keep(f);
  ASSERT_EQ(f->SetFolder(dir_.path().c_str()), S_OK);
  ASSERT_EQ(f->InitColumns(list), S_OK);
  // Each run starts from an empty list, so that every file is read again. A message that could
  // not be made or read is left out: the refresh itself still succeeds.
  long made = EachAllocationFails("Refresh",
                                  [&] {
                                    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
                                    return f->Refresh(list);
                                  },
                                  S_OK, {S_OK});
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_GT(made, 3);
  // A message that could not be made gives E_FAIL, one that could not be read S_FALSE.
  EachAllocationFails("AddMessage",
                      [&] {
                        IMsgFilter* fresh = Unarmed([&] {
                          IMsgFilter* filter = nullptr;
                          EXPECT_EQ(
                              CoCreateInstance(CLSID_WhatsNewFilter, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IMsgFilter, reinterpret_cast<void**>(&filter)),
                              S_OK);
                          SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
                          return Keep(filter);
                        });
                        return fresh->AddMessage(list, File(1).c_str());
                      },
                      S_OK, {E_FAIL, S_FALSE});
  DestroyWindow(host);
  auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
      reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
  ASSERT_NE(reg, nullptr);
  // A filter that could not be registered makes the whole registration fail.
  EachAllocationFails("DllRegisterServer", reg, S_OK, {E_FAIL});
}

}  // namespace
