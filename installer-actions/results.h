// Result conventions of the custom actions: inside, errors travel as HRESULTs; each export hands
// the installer either ERROR_SUCCESS / ERROR_INSTALL_FAILURE or its own code.
#pragma once

#include <cstdint>

namespace ksvmsi {

using Hresult = int32_t;

constexpr Hresult kOk = 0;
constexpr Hresult kFail = static_cast<Hresult>(0x80004005u);         // E_FAIL
constexpr Hresult kOutOfMemory = static_cast<Hresult>(0x8007000Eu);  // E_OUTOFMEMORY
constexpr uint32_t kInstallFailure = 1603;                           // ERROR_INSTALL_FAILURE

// 0 stays 0; any other Windows error code e becomes 0x80070000 | (e & 0xFFFF).
Hresult ToHresult(uint32_t code);

// 1603 for a failure HRESULT (negative), else 0.
uint32_t ToInstallerResult(Hresult hr);

}  // namespace ksvmsi
