// Pre-install check helpers that tests reach directly.
#pragma once

#include <string>

namespace ksvmsi {

// Whether the drive of root ("X:\") is a substituted drive.
bool IsSubstDrive(const std::string& root);

}  // namespace ksvmsi
