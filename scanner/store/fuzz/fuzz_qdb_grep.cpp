// Fuzzing the key matchers: the input is a pattern, a zero byte and a key.
#include <cstdint>
#include <string>

#include "store/qdb_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), size);
  size_t z = s.find('\0');
  std::string pattern = s.substr(0, z), key = z == std::string::npos ? "key" : s.substr(z + 1);
  for (bool cs : {false, true}) {
    qdb::GrepMatch(key, pattern, cs);
    qdb::SimpleMatch(key, pattern, cs);
  }
  return 0;
}
