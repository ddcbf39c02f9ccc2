// The ARJ reader over hostile bytes. The first byte picks how the rest is used: as a whole file,
// or as the packed data of one member (method 1 to 4) of an otherwise sound archive, whose
// original size the next two bytes give in kilobytes.
#include <unistd.h>

#include "scan/archive/fuzz_support.h"

using namespace tarnex::archive;

namespace {

std::string Header(const std::string& basic) {
  std::string h = "\x60\xea";
  Put16(h, static_cast<uint32_t>(basic.size()));
  h += basic;
  Put32(h, Crc32(basic.data(), basic.size()));
  Put16(h, 0);
  return h;
}

std::string Basic(uint8_t method, uint8_t type, uint32_t csize, uint32_t osize,
                  const std::string& name) {
  std::string b;
  b += static_cast<char>(30);
  b += static_cast<char>(11);
  b += static_cast<char>(1);
  b += static_cast<char>(0);
  b += static_cast<char>(0);
  b += static_cast<char>(method);
  b += static_cast<char>(type);
  b += static_cast<char>(0);
  Put32(b, 0);
  Put32(b, csize);
  Put32(b, osize);
  Put32(b, 0);
  Put16(b, 0);
  Put16(b, 0x20);
  b += std::string(2, '\0');
  return b + name + '\0' + '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  auto reader = MakeArjReader();
  if ((mode & 1) == 0) {
    MemorySource source(data + 1, size - 1);
    DetectArchiveKind(source);
    FuzzReader(*reader, data + 1, size - 1);
    return 0;
  }
  const uint32_t osize = ((static_cast<uint32_t>(data[1]) | (data[2] << 8)) & 0x3FF) * 1024 + 1;
  const std::string body(reinterpret_cast<const char*>(data + 3), size - 3);
  const uint8_t method = static_cast<uint8_t>(1 + (mode >> 1) % 4);
  std::string arj = Header(Basic(0, 2, 0, 0, "f.arj"));
  arj += Header(Basic(method, 0, static_cast<uint32_t>(body.size()), osize, "m.exe")) + body;
  arj += std::string("\x60\xea\x00\x00", 4);
  FuzzReader(*reader, reinterpret_cast<const uint8_t*>(arj.data()), arj.size());
  return 0;
}
