/*
 * Folds Windows error codes into negative HRESULTs, and HRESULTs into the installer's 0 or 1603.
 */
#include "results.h"

namespace ksvmsi {

Hresult ToHresult(uint32_t code) {
  if (code == 0) return kOk;
  return static_cast<Hresult>(0x80070000u | (code & 0xFFFFu));
}

uint32_t ToInstallerResult(Hresult hr) {
  return hr < 0 ? kInstallFailure : 0;
}

}  // namespace ksvmsi
