// The service manager's dependency lists: names each ending with a zero byte, the list ending
// with an extra zero byte. Names compare without regard to case.
#pragma once

#include <string>
#include <vector>

namespace ksvmsi {

// The names of a list, in order. Reading stops at the first empty entry or at the end of the
// bytes, so a list missing its terminator is still read safely.
std::vector<std::string> ParseDependencyList(const char* data, size_t size);

// The list form of names: each name and a zero byte, then the terminating zero byte.
std::string BuildDependencyList(const std::vector<std::string>& names);

// Index of name in names (case-insensitive), or -1.
int FindDependency(const std::vector<std::string>& names, const std::string& name);

}  // namespace ksvmsi
