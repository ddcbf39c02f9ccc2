// Any bytes as a definitions source: parsing never fails unsafely, and whatever parses formats to
// a canonical text that parses back to the same canonical text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "definitions_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tarnexdb::TDefinitionsSource src;
  std::vector<std::string> errors;
  if (!tarnexdb::ParseDefinitionsSource(text, &src, &errors)) return 0;
  tarnexdb::CheckDefinitions(src, &errors);
  const std::string canonical = tarnexdb::FormatDefinitionsSource(src);
  tarnexdb::TDefinitionsSource again;
  errors.clear();
  if (!tarnexdb::ParseDefinitionsSource(canonical, &again, &errors)) std::abort();
  if (tarnexdb::FormatDefinitionsSource(again) != canonical) std::abort();
  return 0;
}
