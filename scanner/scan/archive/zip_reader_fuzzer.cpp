// The ZIP reader and the kind detection over hostile bytes. The first byte picks how the rest is
// used: as a whole file, or as the packed data of one member of an otherwise sound archive
// (deflated, stored, Deflate64, BZip2 or LZMA), with a claimed size from the same byte.
#include <unistd.h>

#include "scan/archive/fuzz_support.h"
#include "scan/archive/zip_format.h"

using namespace tarnex::archive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  auto reader = MakeZipReader();
  if ((mode & 1) == 0) {
    MemorySource source(data, size);
    DetectArchiveKind(source);
    FuzzReader(*reader, data, size);
    return 0;
  }
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::string name = "m.exe";
  const uint16_t methods[] = {8, 0, 9, 12, 14};
  const uint16_t method = methods[(mode >> 1) % 5];
  std::string zip;
  Put32(zip, kZipLocalSig);
  Put16(zip, 20);
  Put16(zip, 0);
  Put16(zip, method);
  Put32(zip, 0);
  Put32(zip, 0);
  Put32(zip, static_cast<uint32_t>(body.size()));
  Put32(zip, static_cast<uint32_t>(body.size()) * (mode >> 4));
  Put16(zip, static_cast<uint32_t>(name.size()));
  Put16(zip, 0);
  zip += name + body;
  const uint32_t cd = static_cast<uint32_t>(zip.size());
  Put32(zip, kZipCentralSig);
  Put16(zip, 20);
  Put16(zip, 20);
  Put16(zip, 0);
  Put16(zip, method);
  Put32(zip, 0);
  Put32(zip, 0);
  Put32(zip, static_cast<uint32_t>(body.size()));
  Put32(zip, static_cast<uint32_t>(body.size()) * (mode >> 4));
  Put16(zip, static_cast<uint32_t>(name.size()));
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 0);
  Put32(zip, 0);
  Put32(zip, 0);
  zip += name;
  const uint32_t cd_size = static_cast<uint32_t>(zip.size()) - cd;
  Put32(zip, kZipEndSig);
  Put32(zip, 0);
  Put16(zip, 1);
  Put16(zip, 1);
  Put32(zip, cd_size);
  Put32(zip, cd);
  Put16(zip, 0);
  FuzzReader(*reader, reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  return 0;
}
