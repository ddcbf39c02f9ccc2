// Fuzzing the store reader: any file content must open as a store or fail with a store error.
// The first input byte chooses between the input as a whole file and edits (offset, xor value)
// applied to a valid store with plain and compressed items, admin items and field definitions.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/qdb_author.h"
#include "store/qdb_item.h"

namespace {

// A folder of this process for the input file and the store's work files, removed at exit.
const std::string& Dir() {
  static const std::string* dir = [] {  // never freed: the exit handler still needs it
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("qdbfuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Dir(), ec);
    });
    return new std::string(p.string());
  }();
  return *dir;
}

std::string ReadAll(const std::string& path) {
  std::string s;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

const std::string& Template() {
  static const std::string bytes = [] {
    std::string path = Dir() + "/template.qdb";
    std::remove(path.c_str());
    {
      TQDBItem db;
      db.SetFileName(path);
      TQDBAuthor::PutAdminItem(db, "QF.1", TQDBAuthor::FieldDefinition(ftString, "name"));
      TQDBAuthor::PutAdminItem(db, "QF.2", TQDBAuthor::FieldDefinition(ftInteger, "n"));
      TQDBAuthor::PutAdminItem(db, "QF.3", TQDBAuthor::FieldDefinition(ftDateTime, "when"));
      db.LoadFieldDefs();
      db.OnKey = [](TQDBItem& s, TKey& k) { k = s.FieldAsString(0); };
      for (int i = 0; i < 6; ++i) {
        db.SetCompression(i % 2 == 1);
        db.Insert();
        db.SetFieldAsString(0, "item" + std::to_string(i) + std::string(i * 20, 'a' + i));
        db.SetFieldAsInteger(1, i);
        db.SetFieldAsDateTime(2, 36526.5 + i);
        db.Post();
      }
      db.SetFileName("");
    }
    return ReadAll(path);
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string content;
  if (data[0] & 1) {
    content = Template();
    for (size_t i = 1; i + 2 < size; i += 3) {
      size_t at = (data[i] | data[i + 1] << 8) % content.size();
      content[at] = static_cast<char>(content[at] ^ data[i + 2]);
    }
  } else {
    content.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  const std::string path = Dir() + "/input.qdb";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  TQDBItem db;
  db.SetTempDirectory(Dir());
  db.SetSaveOnClose(false);
  db.SetDateTimeFormatStr("c");
  try {
    db.SetFileName(path);
    try {
      db.LoadFieldDefs();
    } catch (const EQDBError&) {
    }
    std::string bytes;
    for (int i = 0; i < db.ItemCount() && i < 64; ++i) {
      db.MoveTo(i);
      db.GetItem(bytes);
      try {
        db.LoadFields();
        for (int f = 0; f < db.FieldCount(); ++f) db.FieldText(f);
      } catch (const EQDBItemError&) {
      }
    }
    db.SetFileName("");
  } catch (const EQDBError&) {
  }
  return 0;
}
