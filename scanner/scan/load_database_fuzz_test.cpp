// Fuzzing the definitions load and the clean list. An input that begins with the store signature
// is a definition file itself (seeds: files the definitions tool writes, damaged copies); any other
// input is cut into trojans and fields and made into a definition store with hostile field texts.
// The store is loaded from memory (no file per input) and every trojan is then found twice. The
// load may fail, but tables are never written past and the counts stay consistent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scan/clean_list.h"
#include "scan/definitions_test_store.h"
#include "scan/load_database.h"

namespace {

// The pieces of text between separators, into `pieces` (one list reused for every trojan).
void Cut(std::string_view text, char separator, std::vector<std::string_view>* pieces) {
  pieces->clear();
  for (size_t at = 0;;) {
    const size_t p = text.find(separator, at);
    pieces->push_back(text.substr(at, p == std::string_view::npos ? p : p - at));
    if (p == std::string_view::npos) return;
    at = p + 1;
  }
}

// The structured form: '\x01' separates trojans, '\x02' separates the fields of one trojan (name,
// fingerprints, cleaners, exceptions); zero bytes end a text field in the store, so they are left
// out. The store's values are laid out straight from the pieces of the input.
std::string StoreFromText(const uint8_t* data, size_t size) {
  using namespace tarnex;
  std::string text(reinterpret_cast<const char*>(data), size);
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  // In the order of AllDefinitionFields: version, created, modified, name, description,
  // fingerprints, cleaners, exceptions.
  std::vector<std::string_view> trojans, parts;
  Cut(text, '\x01', &trojans);
  std::vector<std::string_view> values = {"1", "2001-01-01", "today", "", "", "", "", ""};
  values.reserve(values.size() * (trojans.size() + 1));
  for (std::string_view trojan : trojans) {
    Cut(trojan, '\x02', &parts);
    auto part = [&parts](size_t f) { return f < parts.size() ? parts[f] : std::string_view(); };
    const std::string_view item[] = {"", "", "", part(0), "-", part(1), part(2), part(3)};
    values.insert(values.end(), std::begin(item), std::end(item));
  }
  return TestStoreImageOfValues(values);
}

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarnex;
  std::string image;
  if (size >= 4 && std::memcmp(data, "QDB", 4) == 0) {
    image.assign(reinterpret_cast<const char*>(data), size);
  } else {
    image = StoreFromText(data, size);
  }

  TEngineState state;
  state.dbfilename = "/fuzz/tarnex.cdb";
  state.sysdir = "C:\\S\\";
  state.windir = "C:\\W\\";
  state.options.logoptions.log = false;
  state.drivelist = {{"N:\\", kDriveRemote}};
  std::string why;
  const bool loaded = LoadDatabaseImage(state, std::move(image), nullptr, &why);
  Require(loaded || !why.empty());
  Require(state.trojans.count >= 0 && state.trojans.count <= kTableSize);
  int32_t fingerprints = 0;
  for (int t = 0; t < state.trojans.count; ++t) {
    const ttrojanrec& rec = state.trojans.trojan[t];
    Require(rec.fingerprintcount <= kTableSize && rec.cleanercount <= kTableSize);
    for (int f = 0; f < rec.fingerprintcount; ++f) {
      Require(!rec.fingerprints[f].empty() &&
              rec.fingerprints[f].find("\r\n") == std::string::npos);
    }
    fingerprints += rec.fingerprintcount;
  }
  if (loaded) Require(fingerprints == state.trojans.fingerprintcount);

  for (int round = 0; round < 2; ++round) {
    for (int t = 0; t < state.trojans.count; ++t)
      AddCleanerRecord(state, t, round ? "C:\\x\\y.exe" : "N:\\share\\y.exe", nullptr);
  }
  Require(state.cleanlist.count <= kTableSize);
  for (int r = 0; r < state.cleanlist.count; ++r) {
    Require(state.cleanlist.recs[r].count <= kTableSize);
    Require(state.cleanlist.recs[r].remote);
  }
  return 0;
}
