// Hostile text forms: parsing and importing never crash, and what is imported exports again.
#include <cstddef>
#include <cstdint>

#include "text_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zlmsg::TextParse p = zlmsg::ParseText(reinterpret_cast<const char*>(data), size);
  zlmsg::TreeKey root;
  zlmsg::ImportText(root, p, size % 2 ? "PRE" : "");
  zlmsg::ExportText(root);
  return 0;
}
