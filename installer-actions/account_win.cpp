// The current user's type as the suite's account objects report it.
#include <objbase.h>

#include <memory>
#include <string>

#include "exports.h"
#include "frame_win.h"
#include "handles_win.h"
#include "installer_win.h"

namespace ksvmsi {

// Declared outside the unnamed namespace: the implementations live in other modules, and a
// compiler that sees every class of an unnamed namespace would take these calls for unreachable.
// The account objects, reached by method number (0 to 2 are IUnknown's): the root object's
// method 3 yields a second object, whose method 3 yields a third; that one's query interface
// takes "user type" and yields a value object, whose method 3 yields the text.
const CLSID kAccountClass = {
    0xE3871F20, 0x5A83, 0x11D3, {0xAF, 0x4F, 0x00, 0x60, 0x08, 0x11, 0xC7, 0x05}};
const IID kAccountRootInterface = {
    0x7E425F60, 0x59BE, 0x11D3, {0xAF, 0x4D, 0x00, 0x60, 0x08, 0x11, 0xC7, 0x05}};
const IID kAccountQueryInterface = {
    0x7E425F65, 0x59BE, 0x11D3, {0xAF, 0x4D, 0x00, 0x60, 0x08, 0x11, 0xC7, 0x05}};

struct IAccountStep : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(IAccountStep** next) = 0;  // 3
};
struct IAccountValue : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Text(LPWSTR* text) = 0;  // 3
};
struct IAccountQuery : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Find(const wchar_t* name, IAccountValue** value,
                                         long flags) = 0;  // 3
};

namespace {

// The user type, or a failure HRESULT; every object is released (in reverse order) on return.
HRESULT AskUserType(std::string* type) {
  ComScope com;
  if (FAILED(com.hr())) return com.hr();
  IAccountStep* raw = nullptr;
  HRESULT hr = CoCreateInstance(kAccountClass, nullptr, CLSCTX_ALL, kAccountRootInterface,
                                reinterpret_cast<void**>(&raw));
  if (FAILED(hr) || !raw) return FAILED(hr) ? hr : E_POINTER;
  ComRef<IAccountStep> root(raw);
  raw = nullptr;
  hr = root->Next(&raw);
  if (FAILED(hr) || !raw) return FAILED(hr) ? hr : E_POINTER;
  ComRef<IAccountStep> second(raw);
  raw = nullptr;
  hr = second->Next(&raw);
  if (FAILED(hr) || !raw) return FAILED(hr) ? hr : E_POINTER;
  ComRef<IAccountStep> third(raw);
  IAccountQuery* query_raw = nullptr;
  hr = third->QueryInterface(kAccountQueryInterface, reinterpret_cast<void**>(&query_raw));
  if (FAILED(hr) || !query_raw) return FAILED(hr) ? hr : E_POINTER;
  ComRef<IAccountQuery> query(query_raw);
  IAccountValue* value_raw = nullptr;
  hr = query->Find(L"user type", &value_raw, 0);
  if (FAILED(hr) || !value_raw) return FAILED(hr) ? hr : E_POINTER;
  ComRef<IAccountValue> value(value_raw);
  LPWSTR text = nullptr;
  hr = value->Text(&text);
  if (FAILED(hr)) return hr;
  // At most 63 characters of the ANSI code page.
  char narrow[64] = {};
  if (text) {
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(needed > 0 ? needed : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &converted[0], needed, nullptr, nullptr);
    lstrcpynA(narrow, converted.c_str(), sizeof narrow);
    CoTaskMemFree(text);
  }
  *type = narrow;
  return S_OK;
}

Hresult DetectUserType(MSIHANDLE install) {
  std::string type;
  if (FAILED(AskUserType(&type))) type.clear();
  return SetPropertyText(install, "KSVUserType", type);
}

}  // namespace
}  // namespace ksvmsi

using namespace ksvmsi;

extern "C" UINT __stdcall KSVDetectUserType(MSIHANDLE install) {
  return ToInstallerResult(Guarded([&] { return DetectUserType(install); }));
}
