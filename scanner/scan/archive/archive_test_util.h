// Test helpers of the archive scan: the fixture archives (made by testdata/make_fixtures.py when
// the tests are built) and unpacking one of them into a folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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
  u.files = FolderFiles(folder);
  return u;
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
