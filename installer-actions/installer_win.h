// The installer calls the actions share: properties into fixed-size buffers, record fields
// through one helper that hides the installer's two-call size query.
#pragma once

#include <string>

#include "handles_win.h"
#include "results.h"

namespace ksvmsi {

// Buffer sizes in characters, as the actions read their properties.
constexpr DWORD kShortProperty = 260;
constexpr DWORD kPathProperty = 520;
constexpr DWORD kLongProperty = 1024;

struct TextResult {
  Hresult hr = kOk;
  std::string text;
  bool ok() const { return hr >= 0; }
};

// Reads a property into a buffer of capacity characters (terminator included): a longer value
// does not fit and fails with ERROR_MORE_DATA as HRESULT.
TextResult GetPropertyText(MSIHANDLE install, const char* name, DWORD capacity);

// MsiSetProperty as an HRESULT.
Hresult SetPropertyText(MSIHANDLE install, const char* name, const std::string& value);

// The text of one field of a record (any length).
TextResult ReadRecordString(MSIHANDLE record, UINT field);

}  // namespace ksvmsi
