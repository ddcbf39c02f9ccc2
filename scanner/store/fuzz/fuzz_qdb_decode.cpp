// Fuzzing the item decoder with any body; and the encoder: every input must round-trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/lzrw1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out;
  qdb::DecodeItem(data, size, &out);
  std::string body, back;
  qdb::EncodeItem(data, size, &body);
  if (!qdb::DecodeItem(reinterpret_cast<const uint8_t*>(body.data()), body.size(), &back) ||
      back != std::string(reinterpret_cast<const char*>(data), size))
    std::abort();
  return 0;
}
