// Registration of the three update products with the online update service, their removal, and
// the command line of the update program.
#include <objbase.h>
#include <oleauto.h>

#include <memory>
#include <vector>

#include "exports.h"
#include "frame_win.h"
#include "handles_win.h"
#include "installer_win.h"
#include "ksvmsi_strings.h"

namespace ksvmsi {

// Declared outside the unnamed namespace: the implementations live in other modules, and a
// compiler that sees every class of an unnamed namespace would take these calls for unreachable.
// The update service's registration object, reached through its interface by method number
// (0 to 2 are IUnknown's). Methods 6 to 9 are not used here.
const CLSID kRegistrationClass = {
    0x17580E5F, 0x7B07, 0x11D2, {0xBF, 0x1F, 0x00, 0xA0, 0x24, 0xD7, 0x34, 0x44}};
const IID kRegistrationInterface = {
    0x17580E5E, 0x7B07, 0x11D2, {0xBF, 0x1F, 0x00, 0xA0, 0x24, 0xD7, 0x34, 0x44}};

struct IUpdateServiceRegistration : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddProduct(BSTR product_name, BSTR version, BSTR language,
                                               BSTR reserved, VARIANT* identifier) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE RemoveProduct(BSTR identifier) = 0;                  // 4
  virtual HRESULT STDMETHODCALLTYPE SetProductProperty(BSTR identifier, BSTR name,
                                                       BSTR value) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE Method6() = 0;
  virtual HRESULT STDMETHODCALLTYPE Method7() = 0;
  virtual HRESULT STDMETHODCALLTYPE Method8() = 0;
  virtual HRESULT STDMETHODCALLTYPE Method9() = 0;
  virtual HRESULT STDMETHODCALLTYPE RegisterClassId(BSTR identifier, GUID class_id,
                                                    long kind) = 0;  // 10
};

namespace {

const GUID kUrlProductClass = {
    0x1C13629E, 0x23C5, 0x4A3F, {0xAE, 0x92, 0x2E, 0x63, 0x50, 0xAB, 0xDC, 0x81}};
const GUID kRulesProductClass = {
    0x3E4E1B8D, 0x781C, 0x11D3, {0x9C, 0x30, 0x00, 0xC0, 0x4F, 0xB5, 0x9D, 0x98}};

struct BstrFree {
  void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrFree>;

Bstr MakeBstr(const wchar_t* text) {
  return Bstr(SysAllocString(text));
}

// The string objects: loaded strings kept as automation strings for the life of the library,
// in the order 1 to 7, 10, 11, 8, 9.
enum StringSlot {
  kId1,
  kId2,
  kId3,
  kDesc1,
  kDesc2,
  kDesc3,
  kName1,
  kName2,
  kName3,
  kVersion,
  kLanguage
};
const UINT kSlotIds[] = {kIdUpdateProduct1,   kIdUpdateProduct2,   kIdUpdateProduct3,
                         kIdDescriptiveName1, kIdDescriptiveName2, kIdDescriptiveName3,
                         kIdProductName1,     kIdProductName2,     kIdProductName3,
                         kIdUpdateVersion,    kIdUpdateLanguage};
Bstr g_strings[sizeof kSlotIds / sizeof kSlotIds[0]];

// One string of the table as wide text, at most 127 characters. Windows 9x exports LoadStringW
// without implementing it: there the ANSI form is loaded and widened.
int LoadWideString(UINT id, wchar_t* buffer) {
  if (GetPlatform() != 1) return LoadStringW(Module(), id, buffer, 128);
  char narrow[128] = {};
  const int length = LoadStringA(Module(), id, narrow, sizeof narrow);
  if (length <= 0) return 0;
  return MultiByteToWideChar(CP_ACP, 0, narrow, length, buffer, 127);
}

bool LoadStrings() {
  for (size_t slot = 0; slot < sizeof kSlotIds / sizeof kSlotIds[0]; ++slot) {
    wchar_t buffer[128] = {};
    const int length = LoadWideString(kSlotIds[slot], buffer);
    if (length <= 0) return false;
    g_strings[slot].reset(SysAllocStringLen(buffer, length));
    if (!g_strings[slot]) return false;
  }
  return true;
}

BSTR Text(StringSlot slot) {
  return g_strings[slot].get();
}

ComRef<IUpdateServiceRegistration> CreateRegistration() {
  IUpdateServiceRegistration* object = nullptr;
  if (FAILED(CoCreateInstance(kRegistrationClass, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, kRegistrationInterface,
                              reinterpret_cast<void**>(&object))))
    return nullptr;
  return ComRef<IUpdateServiceRegistration>(object);
}

class Variant {
 public:
  Variant() { VariantInit(&value_); }
  ~Variant() { VariantClear(&value_); }
  VARIANT* get() { return &value_; }

 private:
  VARIANT value_;
};

uint32_t InstallProducts() {
  if (!LoadStrings()) {
    DebugText("Error Load Strings");
    return 128;
  }
  ComScope com;
  if (!com.ok()) {
    DebugText("Could CoInitialize COM");
    return 8;
  }
  ComRef<IUpdateServiceRegistration> registration = CreateRegistration();
  if (!registration) {
    DebugText("ERROR_COCREATE Could CoCreate SFProduct Reg Object");
    return 16;
  }
  const struct {
    StringSlot id, name, description;
    const GUID* class_id;
    const char* failure_text;
    uint32_t failure_bit;
  } products[] = {
      {kId1, kName1, kDesc1, nullptr, "ERROR_REGISTER_1 descriptive name", 1},
      {kId2, kName2, kDesc2, &kUrlProductClass, "ERROR_REGISTER_2 Command line", 2},
      {kId3, kName3, kDesc3, &kRulesProductClass, "ERROR_REGISTER_3 rules", 4},
  };
  Bstr empty = MakeBstr(L"");
  Bstr property = MakeBstr(L"DescriptiveName");
  if (!empty || !property) throw std::bad_alloc();
  uint32_t result = 0;
  Variant identifier;
  for (const auto& product : products) {
    VariantClear(identifier.get());
    identifier.get()->vt = VT_BSTR;
    identifier.get()->bstrVal = SysAllocString(Text(product.id));
    const HRESULT added = registration->AddProduct(Text(product.name), Text(kVersion),
                                                   Text(kLanguage), empty.get(), identifier.get());
    if (FAILED(added)) {
      DebugText(product.failure_text);
      result |= product.failure_bit;
      continue;
    }
    registration->SetProductProperty(Text(product.id), property.get(), Text(product.description));
    if (product.class_id) registration->RegisterClassId(Text(product.id), *product.class_id, 51);
  }
  return result;
}

void UninstallProducts() {
  if (!LoadStrings()) {
    DebugText("Error Load String in uninstall");
    return;
  }
  ComScope com;
  if (!com.ok()) return;
  ComRef<IUpdateServiceRegistration> registration = CreateRegistration();
  if (!registration) return;
  for (StringSlot id : {kId1, kId2, kId3}) registration->RemoveProduct(Text(id));
}

Hresult FixupUpdaterCommand(MSIHANDLE install) {
  char program_files[261] = {};
  std::string folder;
  if (GetProgramFilesDir(program_files, sizeof program_files)) folder = program_files;
  // A quote inside the folder text would end the quoted path early and let the rest of the text
  // become arguments or another program; leaving the folder out would make the path one below
  // the current drive's root. Such a folder is refused and the property left as it is.
  if (folder.find('"') != std::string::npos) {
    DebugText("Program Files folder holds a quote: RUNSKYFETCHSTRING not set");
    return ToHresult(ERROR_BAD_PATHNAME);
  }
  SetPropertyText(install, "RUNSKYFETCHSTRING", "\"" + folder + "\\Aldrith\\Skyfetch\\SFALL.EXE\"");
  return kOk;
}

}  // namespace
}  // namespace ksvmsi

using namespace ksvmsi;

extern "C" UINT __stdcall KSVInstallSF(MSIHANDLE) {
  try {
    return InstallProducts();
  } catch (...) {
    return 16;  // as when the registration object cannot be had
  }
}

extern "C" UINT __stdcall KSVUninstallSF(MSIHANDLE) {
  return GuardedAlwaysSucceeds([] { UninstallProducts(); });
}

extern "C" UINT __stdcall KSVFixupSF(MSIHANDLE install) {
  return ToInstallerResult(Guarded([&] { return FixupUpdaterCommand(install); }));
}
