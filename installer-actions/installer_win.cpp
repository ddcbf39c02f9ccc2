/*
 * Moves text between the installer's character buffers and std::string, and turns installer errors
 * into failed results. A property is read in one call with the caller's buffer size; a record
 * field is measured first, then read into a buffer made to fit.
 */
#include "installer_win.h"

#include <vector>

namespace ksvmsi {

TextResult GetPropertyText(MSIHANDLE install, const char* name, DWORD capacity) {
  TextResult result;
  std::vector<char> buffer(capacity, '\0');
  DWORD size = capacity;
  const UINT error = MsiGetPropertyA(install, name, buffer.data(), &size);
  if (error != ERROR_SUCCESS) {
    result.hr = ToHresult(error);
    return result;
  }
  // On success size is the length without terminator: 1023 for a full 1024-character buffer.
  result.text.assign(buffer.data(), size < capacity ? size : capacity - 1);
  return result;
}

Hresult SetPropertyText(MSIHANDLE install, const char* name, const std::string& value) {
  return ToHresult(MsiSetPropertyA(install, name, value.c_str()));
}

TextResult ReadRecordString(MSIHANDLE record, UINT field) {
  TextResult result;
  // A zero-sized buffer asks for the length; the installer answers "more data" even for an
  // empty field.
  char probe[1] = {'\0'};
  DWORD length = 0;
  UINT error = MsiRecordGetStringA(record, field, probe, &length);
  if (error != ERROR_MORE_DATA) {
    // Success would leave no length to allocate from, so it counts as a failure.
    result.hr = error == ERROR_SUCCESS ? kFail : ToHresult(error);
    return result;
  }
  std::vector<char> buffer(length + 1, '\0');
  DWORD size = length + 1;
  error = MsiRecordGetStringA(record, field, buffer.data(), &size);
  if (error != ERROR_SUCCESS) {
    result.hr = ToHresult(error);
    return result;
  }
  result.text.assign(buffer.data(), size <= length ? size : length);
  return result;
}

}  // namespace ksvmsi
