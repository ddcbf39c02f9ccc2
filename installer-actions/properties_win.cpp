// _DumpProperties@4 and _LoadProperties@4: installer properties carried across an installation in
// HKEY_LOCAL_MACHINE values named by the package's KSVDumpProperties table.
#include <functional>
#include <vector>

#include "exports.h"
#include "frame_win.h"
#include "handles_win.h"
#include "installer_win.h"

namespace ksvmsi {
namespace {

constexpr char kDumpQuery[] = "SELECT `Property`,`RegKey`,`RegValue` FROM `KSVDumpProperties`";

struct DumpRow {
  std::string property;
  std::string reg_key;
  std::string reg_value;
};

using RowWorker = std::function<Hresult(MSIHANDLE, const DumpRow&)>;

Hresult OpenRowKey(const std::string& reg_key, RegKey* key) {
  return ToHresult(RegCreateKeyExA(HKEY_LOCAL_MACHINE, reg_key.c_str(), 0, const_cast<char*>(""), 0,
                                   KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr,
                                   key->receive(), nullptr));
}

Hresult CopyPropertiesToRegistry(MSIHANDLE install, const DumpRow& row) {
  const TextResult value = GetPropertyText(install, row.property.c_str(), kLongProperty);
  if (!value.ok()) return value.hr;
  RegKey key;
  const Hresult opened = OpenRowKey(row.reg_key, &key);
  if (opened < 0) return opened;
  return ToHresult(RegSetValueExA(key.get(), row.reg_value.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.text.c_str()),
                                  static_cast<DWORD>(value.text.size() + 1)));
}

Hresult CopyPropertiesFromRegistry(MSIHANDLE install, const DumpRow& row) {
  RegKey key;
  const Hresult opened = OpenRowKey(row.reg_key, &key);
  if (opened < 0) return opened;
  std::vector<char> buffer(1024, '\0');
  DWORD size = static_cast<DWORD>(buffer.size());
  Hresult hr = ToHresult(RegQueryValueExA(key.get(), row.reg_value.c_str(), nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(buffer.data()), &size));
  if (hr >= 0) {
    // The value's type is not checked; its text ends at the first zero or at the bytes read.
    std::string text(buffer.data(), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    hr = SetPropertyText(install, row.property.c_str(), text);
  }
  // The value is consumed: it lives only from one dump to the next load.
  RegDeleteValueA(key.get(), row.reg_value.c_str());
  return hr;
}

// Runs worker over every row of KSVDumpProperties; the first failing row's error is kept while
// the other rows are still processed.
UINT ForEachDumpRow(MSIHANDLE install, const RowWorker& worker) {
  MsiHandle database(MsiGetActiveDatabase(install));
  if (!database) return kInstallFailure;
  OpenView view;
  if (MsiDatabaseOpenViewA(database.get(), kDumpQuery, view.handle().receive()) != ERROR_SUCCESS)
    return kInstallFailure;
  if (MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) return kInstallFailure;
  Hresult first_error = kOk;
  UINT fetched;
  for (;;) {
    MsiHandle record;
    fetched = MsiViewFetch(view.get(), record.receive());
    if (fetched != ERROR_SUCCESS) break;
    DumpRow row;
    TextResult fields[3] = {ReadRecordString(record.get(), 1), ReadRecordString(record.get(), 2),
                            ReadRecordString(record.get(), 3)};
    Hresult hr = kOk;
    for (const TextResult& field : fields) {
      if (!field.ok() && hr >= 0) hr = field.hr;
    }
    if (hr >= 0) {
      row.property = fields[0].text;
      row.reg_key = fields[1].text;
      row.reg_value = fields[2].text;
      hr = worker(install, row);
    }
    if (hr < 0 && first_error >= 0) first_error = hr;
  }
  if (first_error < 0 || fetched != ERROR_NO_MORE_ITEMS) return kInstallFailure;
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace ksvmsi

using namespace ksvmsi;

extern "C" UINT __stdcall DumpProperties(MSIHANDLE install) {
  return ToInstallerResult(
      Guarded([&] { return ToHresult(ForEachDumpRow(install, CopyPropertiesToRegistry)); }));
}

extern "C" UINT __stdcall LoadProperties(MSIHANDLE install) {
  return ToInstallerResult(
      Guarded([&] { return ToHresult(ForEachDumpRow(install, CopyPropertiesFromRegistry)); }));
}
