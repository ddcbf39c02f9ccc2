/*
 * Compares dotted version numbers and builds the path of a language library. Neither decision
 * touches the system itself: the caller passes in the file check as a function.
 */
#include "server_rules.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace zlmsg {

namespace {
std::vector<uint64_t> Components(const std::string& v) {
  std::vector<uint64_t> out;
  size_t i = 0;
  // Running up to and including the size gives even an empty string one component, 0. Digits stop
  // at the first other character, so "5b.2" becomes 5 and 2.
  while (i <= v.size()) {
    size_t end = v.find('.', i);
    if (end == std::string::npos) end = v.size();
    uint64_t n = 0;
    for (size_t k = i; k < end && std::isdigit(static_cast<unsigned char>(v[k])); ++k)
      n = n * 10 + uint64_t(v[k] - '0');
    out.push_back(n);
    i = end + 1;
  }
  return out;
}
}  // namespace

bool MayRegisterOver(const std::string& mine, const std::string& registered) {
  if (registered.empty()) return true;
  std::vector<uint64_t> a = Components(mine), b = Components(registered);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t other = i < b.size() ? b[i] : 0;
    if (a[i] < other) return false;
    if (a[i] > other) return true;
  }
  // Further components of `registered` don't count: "1.2" may replace "1.2.5".
  return true;
}

std::string ResourceLibraryPath(const std::string& dir, const std::string& abbrev_lang,
                                const std::function<bool(const std::string&)>& exists) {
  if (abbrev_lang.empty()) return {};
  std::string two = abbrev_lang.substr(0, 2);
  for (char& c : two) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string candidate = dir + "ZL" + "RES" + two + ".DLL";
  if (exists(candidate)) return candidate;
  // The fallback is returned without asking `exists`.
  return dir + "ZL" + "RESEN.DLL";
}

}  // namespace zlmsg
