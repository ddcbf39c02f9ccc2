/*
 * Turns the service manager's zero-separated block into a vector of names for searching and
 * editing, then back again.
 */
#include "dependency_list.h"

#include <cstring>

#include "text_rules.h"

namespace ksvmsi {

std::vector<std::string> ParseDependencyList(const char* data, size_t size) {
  std::vector<std::string> names;
  size_t at = 0;
  while (data && at < size && data[at] != '\0') {
    const void* end = std::memchr(data + at, '\0', size - at);
    const size_t len = end ? static_cast<const char*>(end) - (data + at) : size - at;
    names.emplace_back(data + at, len);
    // Steps over the zero too: "Tcpip\0\0" moves at from 0 to 6, the empty entry.
    at += len + 1;
  }
  return names;
}

std::string BuildDependencyList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  // With no names this still gives an empty list, which clears the dependencies where null would
  // keep them.
  list += '\0';
  return list;
}

int FindDependency(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (SameTextNoCase(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace ksvmsi
