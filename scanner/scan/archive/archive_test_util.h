// Test helpers of the archive scan: the fixture archives (made by testdata/make_fixtures.py when
// the tests are built) and unpacking one of them into a folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "scan/archive/archive_format.h"
#include "scan/archive/archive_reader.h"
#include "scan/scan_test_files.h"

namespace tarnex {
namespace archive {

inline std::string Fixture(const std::string& name) {
  return std::string(ARCHIVE_FIXTURES) + kSep + name;
}
inline std::string Original(const std::string& name) {
  return std::string(ARCHIVE_FIXTURES) + kSep + "files" + kSep + name;
}
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of a folder: name -> content.
inline std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    out[e.path().filename().string()] = ReadAll(e.path().string());
  return out;
}

struct Unpacked {
  int count = -1;
  std::map<std::string, std::string> files;
  std::vector<std::string> begun;
  std::string shortfall;  // why the archive was not fully examined
};

class RecordingEvents : public ExtractEvents {
 public:
  void BeginMember(const std::string& name) override { begun.push_back(name); }
  void Progress(int member, int archive) override {
    EXPECT_GE(archive, last_archive);
    EXPECT_LE(archive, 100);
    last_archive = archive;
    if (member == 100) ++finished;
  }
  std::vector<std::string> begun;
  int finished = 0;
  int last_archive = 0;
};

// Unpacks `source` with the reader of its detected kind into a fresh folder under `dir`.
inline Unpacked UnpackSource(ByteSource& source, const std::string& path,
                             const std::vector<std::string>& masks, const TempDir& dir,
                             ExtractLimits limits = ExtractLimits()) {
  Unpacked u;
  static int serial = 0;
  const std::string folder = dir.Mkdir("out" + std::to_string(++serial));
  std::unique_ptr<ArchiveReader> reader;
  std::string why;
  switch (DetectArchiveKind(source)) {
    case kKindZip:
    case kKindZipSfx:
      reader = MakeZipReader();
      break;
    case kKindArj:
    case kKindArjSfx:
      reader = MakeArjReader();
      break;
    case kKindCab:
      reader = MakeCabReader(&why);
      break;
    case kKindRar:
    case kKindRarSfx:
      reader = MakeRarReader(&why);
      break;
    case kKindAce:
      reader = MakeAceReader(&why);
      break;
    default:
      break;
  }
  if (!reader) return u;
  ExtractTarget target(folder, limits);
  RecordingEvents events;
  u.count = reader->Extract(source, path, masks, target, events);
  EXPECT_EQ(events.finished, u.count) << path;
  u.begun = events.begun;
  u.shortfall = target.shortfall();
  u.files = FolderFiles(folder);
  return u;
}

// Archives written in the test, members stored as given (names unchecked, as an attacker
// writes them): ZIP with a central directory, and ARJ.
struct TestMember {
  std::string name;
  std::string data;
};
inline void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// `method` and `packed` let a member carry data packed elsewhere (then `data` is the packed
// bytes and `size` the unpacked size).
struct ZipTestMember {
  std::string name;
  std::string data;
  uint16_t method = 0;
  uint32_t size = 0xFFFFFFFFu;  // unset: data.size()
  uint32_t crc = 0;
};
inline std::string TestZip(const std::vector<ZipTestMember>& members) {
  std::string body, central;
  for (const ZipTestMember& m : members) {
    const uint32_t size = m.size == 0xFFFFFFFFu ? static_cast<uint32_t>(m.data.size()) : m.size;
    const uint32_t crc = m.method == 0 ? Crc32(m.data.data(), m.data.size()) : m.crc;
    const uint32_t offset = static_cast<uint32_t>(body.size());
    std::string fields;
    PutLe(fields, 20, 2);  // version needed
    PutLe(fields, 0, 2);   // flags
    PutLe(fields, m.method, 2);
    PutLe(fields, 0, 4);  // time, date
    PutLe(fields, crc, 4);
    PutLe(fields, static_cast<uint32_t>(m.data.size()), 4);
    PutLe(fields, size, 4);
    PutLe(fields, static_cast<uint32_t>(m.name.size()), 2);
    PutLe(fields, 0, 2);  // extra
    PutLe(body, 0x04034b50, 4);
    body += fields + m.name + m.data;
    PutLe(central, 0x02014b50, 4);
    PutLe(central, 20, 2);  // made by
    central += fields;
    PutLe(central, 0, 2);   // comment
    PutLe(central, 0, 4);   // disk, internal attributes
    PutLe(central, 0, 4);   // external attributes
    PutLe(central, offset, 4);
    central += m.name;
  }
  std::string end;
  PutLe(end, 0x06054b50, 4);
  PutLe(end, 0, 4);
  PutLe(end, static_cast<uint32_t>(members.size() & 0xFFFF), 2);
  PutLe(end, static_cast<uint32_t>(members.size() & 0xFFFF), 2);
  PutLe(end, static_cast<uint32_t>(central.size()), 4);
  PutLe(end, static_cast<uint32_t>(body.size()), 4);
  PutLe(end, 0, 2);
  return body + central + end;
}
inline std::string TestZip(const std::vector<TestMember>& members) {
  std::vector<ZipTestMember> zm;
  for (const TestMember& m : members) zm.push_back({m.name, m.data});
  return TestZip(zm);
}
inline std::string TestArj(const std::vector<TestMember>& members) {
  auto header = [](const std::string& basic) {
    std::string h = "\x60\xea";
    PutLe(h, static_cast<uint32_t>(basic.size()), 2);
    h += basic;
    PutLe(h, Crc32(basic.data(), basic.size()), 4);
    PutLe(h, 0, 2);  // no extended header
    return h;
  };
  auto fixed = [](int type, uint32_t size, uint32_t crc) {
    std::string f;
    for (int b : {30, 11, 1, 0, 0, 0, type, 0}) f += static_cast<char>(b);
    PutLe(f, 0, 4);  // time
    PutLe(f, size, 4);
    PutLe(f, size, 4);
    PutLe(f, crc, 4);
    PutLe(f, 0, 2);     // entry position
    PutLe(f, 0x20, 2);  // attributes
    PutLe(f, 0, 2);     // host data
    return f;
  };
  std::string out = header(fixed(2, 0, 0) + std::string("test.arj") + '\0' + '\0');
  for (const TestMember& m : members) {
    out += header(fixed(0, static_cast<uint32_t>(m.data.size()), Crc32(m.data.data(), m.data.size())) +
                  m.name + '\0' + '\0');
    out += m.data;
  }
  return out + std::string("\x60\xea\x00\x00", 4);
}

inline Unpacked UnpackFixture(const std::string& name, const std::vector<std::string>& masks,
                              const TempDir& dir) {
  std::unique_ptr<ByteSource> source = OpenFileSource(Fixture(name));
  if (!source) {
    ADD_FAILURE() << "cannot open " << Fixture(name);
    return Unpacked();
  }
  return UnpackSource(*source, Fixture(name), masks, dir);
}

}  // namespace archive
}  // namespace tarnex
