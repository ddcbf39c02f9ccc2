// The network access driver's service entry ("QUELLDRV"), its place in the dependency lists of
// "NetBT" and "DHCP", and the removal of the five network filter services.
#include <cstring>
#include <vector>

#include "dependency_list.h"
#include "exports.h"
#include "frame_win.h"
#include "handles_win.h"
#include "installer_win.h"

namespace ksvmsi {
namespace {

constexpr char kDriverName[] = "QUELLDRV";
constexpr char kDriverGroup[] = "PNP_TDI";
// One entry, zero-separated, ending with an empty entry.
constexpr char kDriverDependencies[] = "Tcpip\0";
constexpr char kActiveDatabase[] = "ServicesActive";
constexpr char kServicesKey[] = "System\\CurrentControlSet\\Services\\";

const char* NoneWhenEmpty(const char* text) {
  return text[0] ? text : nullptr;
}

Hresult LastError() {
  return ToHresult(GetLastError());
}

Hresult OpenManager(const char* database, ServiceHandle* manager) {
  manager->reset(OpenSCManagerA(nullptr, database, SC_MANAGER_ALL_ACCESS));
  return *manager ? kOk : LastError();
}

Hresult InstallDriver(MSIHANDLE install) {
  const TextResult folder = GetPropertyText(install, "CustomActionData", kPathProperty);
  if (!folder.ok()) return folder.hr;
  const std::string path = folder.text + kDriverName + ".SYS";
  char short_path[260] = {};
  const DWORD length = GetShortPathNameA(path.c_str(), short_path, sizeof short_path);
  if (length == 0) return LastError();
  if (length >= sizeof short_path) return ToHresult(ERROR_FILENAME_EXCED_RANGE);

  ServiceHandle manager;
  Hresult hr = OpenManager(kActiveDatabase, &manager);
  if (hr < 0) return hr;
  const char* group = NoneWhenEmpty(kDriverGroup);
  const char* dependencies = NoneWhenEmpty(kDriverDependencies);
  ServiceHandle service(OpenServiceA(manager.get(), kDriverName, SERVICE_ALL_ACCESS));
  if (service) {
    if (!ChangeServiceConfigA(service.get(), SERVICE_KERNEL_DRIVER, SERVICE_AUTO_START,
                              SERVICE_ERROR_NORMAL, short_path, group, nullptr, dependencies,
                              nullptr, nullptr, kDriverName))
      return LastError();
    return kOk;
  }
  const DWORD open_error = GetLastError();
  if (open_error != ERROR_SERVICE_DOES_NOT_EXIST) return ToHresult(open_error);
  // The dependencies are set by a change right after the creation: Wine's CreateServiceA copies
  // only the list's first name and then looks for the list's end past that copy, so the entry
  // gets whatever the heap holds there as further names. Its ChangeServiceConfigA copies the
  // whole list. Where the change fails, the new entry is deleted again: no half-made entry stays.
  service.reset(CreateServiceA(manager.get(), kDriverName, kDriverName, SERVICE_ALL_ACCESS,
                               SERVICE_KERNEL_DRIVER, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                               short_path, group, nullptr, nullptr, nullptr, nullptr));
  if (!service) return LastError();
  if (dependencies &&
      !ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                            nullptr, nullptr, nullptr, dependencies, nullptr, nullptr, nullptr)) {
    const DWORD error = GetLastError();
    DeleteService(service.get());
    return ToHresult(error);
  }
  return kOk;
}

Hresult UninstallDriver() {
  ServiceHandle manager;
  Hresult hr = OpenManager(kActiveDatabase, &manager);
  if (hr < 0) return hr;
  ServiceHandle service(OpenServiceA(manager.get(), kDriverName, SERVICE_ALL_ACCESS));
  if (!service) return LastError();
  if (!DeleteService(service.get())) return LastError();
  return kOk;
}

// The dependency list as the service's registry entry holds it: services, then groups marked
// with the group prefix, as the manager itself reports them.
std::vector<std::string> RegistryDependencies(const char* service) {
  std::vector<std::string> names;
  RegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kServicesKey) + service).c_str(), 0,
                    KEY_QUERY_VALUE, key.receive()) != ERROR_SUCCESS)
    return names;
  for (const bool groups : {false, true}) {
    const char* value = groups ? "DependOnGroup" : "DependOnService";
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.get(), value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ || size == 0)
      continue;
    std::vector<char> data(size, '\0');
    if (RegQueryValueExA(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) != ERROR_SUCCESS)
      continue;
    for (std::string& name : ParseDependencyList(data.data(), size)) {
      names.push_back(groups ? SC_GROUP_IDENTIFIERA + name : name);
    }
  }
  return names;
}

// Adds (add = true) or removes "QUELLDRV" in one service's dependency list. A service that is not
// installed needs nothing.
Hresult EditDependency(const char* name, bool add) {
  ServiceHandle manager;
  Hresult hr = OpenManager(kActiveDatabase, &manager);
  if (hr < 0) return hr;
  ServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_ALL_ACCESS));
  if (!service) {
    const DWORD error = GetLastError();
    return error == ERROR_SERVICE_DOES_NOT_EXIST ? kOk : ToHresult(error);
  }
  DWORD needed = 0;
  if (QueryServiceConfigA(service.get(), nullptr, 0, &needed)) return kFail;
  const DWORD error = GetLastError();
  if (error != ERROR_INSUFFICIENT_BUFFER) return error ? ToHresult(error) : kFail;
  std::vector<char> buffer;
  try {
    buffer.resize(needed < sizeof(QUERY_SERVICE_CONFIGA) ? sizeof(QUERY_SERVICE_CONFIGA) : needed);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!QueryServiceConfigA(service.get(), config, size, &needed)) return LastError();

  std::vector<std::string> names;
  const char* end = buffer.data() + buffer.size();
  if (config->lpDependencies && config->lpDependencies >= buffer.data() &&
      config->lpDependencies < end) {
    names = ParseDependencyList(config->lpDependencies,
                                static_cast<size_t>(end - config->lpDependencies));
  }
  // Some service managers (Wine's) answer an empty list whatever the entry holds; rewriting from
  // that would drop the service's other dependencies, so the entry's own list is read then.
  if (names.empty()) names = RegistryDependencies(name);

  const int at = FindDependency(names, kDriverName);
  if (add == (at >= 0)) return kOk;
  if (add) {
    names.push_back(kDriverName);
  } else {
    names.erase(names.begin() + at);
  }
  const std::string list = BuildDependencyList(names);
  // The display name as read; an empty one is left alone (an empty name is refused, or taken as
  // a duplicate of another service's empty name).
  const std::string display = config->lpDisplayName ? config->lpDisplayName : "";
  if (!ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                            nullptr, nullptr, nullptr, list.c_str(), nullptr, nullptr,
                            display.empty() ? nullptr : display.c_str()))
    return LastError();
  return kOk;
}

// "NetBT", then "DHCP"; stops at the first that fails. Nothing is rolled back.
Hresult EditBothDependencies(bool add) {
  for (const char* name : {"NetBT", "DHCP"}) {
    if (EditDependency(name, add) < 0) return kFail;
  }
  return kOk;
}

void DeleteFilters() {
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return;
  bool all_removed = true;
  for (const char* name : {"DNSFILT", "FWFILT", "HTTPFILT", "NDISFILT", "ALDFILT"}) {
    ServiceHandle service(OpenServiceA(manager.get(), name, DELETE));
    if (!service || !DeleteService(service.get())) {
      DebugText(std::string("DeleteService Failed on - ") + name);
      all_removed = false;
    }
  }
  manager.reset();
  if (!all_removed) MessageBoxA(nullptr, "Unable to Remove all of the Filters", "Error", MB_OK);
}

}  // namespace
}  // namespace ksvmsi

using namespace ksvmsi;

// These return their own codes (0 or an HRESULT) instead of the installer's failure code.
extern "C" UINT __stdcall KSVInstallQUELLDRV(MSIHANDLE install) {
  return static_cast<UINT>(Guarded([&] { return InstallDriver(install); }));
}

extern "C" UINT __stdcall KSVUninstallQUELLDRV(MSIHANDLE) {
  return static_cast<UINT>(Guarded([] { return UninstallDriver(); }));
}

extern "C" UINT __stdcall KSVCreateQUELLDRVDependencies(MSIHANDLE) {
  return Guarded([] { return EditBothDependencies(true); }) < 0 ? static_cast<UINT>(kFail) : 0;
}

extern "C" UINT __stdcall KSVDeleteQUELLDRVDependencies(MSIHANDLE) {
  return Guarded([] { return EditBothDependencies(false); }) < 0 ? static_cast<UINT>(kFail) : 0;
}

extern "C" UINT __stdcall KSVDeleteFilters(MSIHANDLE) {
  return GuardedAlwaysSucceeds([] { DeleteFilters(); });
}
