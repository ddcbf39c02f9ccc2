#include "scan/load_database.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <utility>

#include "scan/dir_tokens.h"
#include "store/qdb_item.h"

namespace tarnex {
namespace {

constexpr char kCrLf[] = "\r\n";

// A failure that ends the load; carries the message shown to the user.
struct LoadFailure {
  std::string why;
};

// The fields of the definition file's items.
enum DefinitionField {
  kCreated,
  kModified,
  kVersion,
  kName,
  kDescription,
  kFingerprints,
  kCleaners,
  kExceptions,
  kFieldCount
};
constexpr const char* kFieldNames[kFieldCount] = {"created",  "modified",    "version",
                                                  "name",     "description", "fingerprints",
                                                  "cleaners", "exceptions"};

// Each field is looked up in the store's field list (a comparison by the collation, ignoring
// case, with every field) once per load rather than for every item: the list does not change
// while the items are read.
class DefinitionFields {
 public:
  explicit DefinitionFields(TQDBItem& db) : db_(db) { index_.fill(kUnknown); }

  // The text of a field of the current item; a field the store does not define ends the load.
  std::string operator()(DefinitionField field) {
    int& index = index_[field];
    if (index == kUnknown) index = db_.FieldIndex(kFieldNames[field]);
    if (index < 0) {
      throw LoadFailure{std::string("the definition file has no field \"") + kFieldNames[field] +
                        "\""};
    }
    return db_.FieldText(index);
  }

 private:
  static constexpr int kUnknown = -2;
  TQDBItem& db_;
  std::array<int, kFieldCount> index_;
};

void LoadTrojan(TEngineState& state, DefinitionFields& field, ttrojanrec& t) {
  t.created = field(kCreated);
  t.modified = field(kModified);
  t.found = false;
  t.name = field(kName);
  t.description = field(kDescription);

  std::vector<std::string> fingerprints = SplitPieces(field(kFingerprints), kCrLf);
  t.fingerprints.reserve(static_cast<int>(std::min<size_t>(fingerprints.size(), kTableSize)));
  for (std::string& line : fingerprints) {
    if (t.fingerprintcount >= kTableSize) {
      WriteLog(state, "Trojan " + t.name + " has more than " + std::to_string(kTableSize) +
                          " fingerprints; " + std::to_string(fingerprints.size() - kTableSize) +
                          " dropped");
      break;
    }
    t.fingerprints[t.fingerprintcount++] = std::move(line);
  }

  const std::vector<std::string> cleaners = SplitPieces(field(kCleaners), kCrLf);
  t.cleaners.reserve(static_cast<int>(std::min<size_t>(cleaners.size(), kTableSize)));
  for (const std::string& line : cleaners) {
    const std::vector<std::string> parts = SplitPieces(line, ",");
    if (parts.size() < 2) {
      throw LoadFailure{"the cleaner line \"" + line + "\" of trojan " + t.name +
                        " has no argument"};
    }
    if (t.cleanercount >= kTableSize) {
      WriteLog(state, "Trojan " + t.name + " has more than " + std::to_string(kTableSize) +
                          " cleaners; cleaner line " + line + " dropped");
      continue;  // the remaining lines are still checked
    }
    tcleanrec& c = t.cleaners[t.cleanercount];
    c.cleanid = ParseCleanId(parts[0]);
    c.primary = ExpandDirTokens(parts[1], state.sysdir, state.windir);
    if (parts.size() > 2) c.secondary = ExpandDirTokens(parts[2], state.sysdir, state.windir);
    ++t.cleanercount;
  }

  for (std::string& line : SplitPieces(field(kExceptions), kCrLf))
    state.exceptlist.push_back(std::move(line));
}

// Loads from the definition file, or from its image when one is given.
void Load(TEngineState& state, TDefsObserver& observer, TQDBItem& db, std::string* image) {
  db.SetPassword(state.dbpassword);
  db.SetReadOnly(true);
  db.SetCacheSize(65536);
  db.SetCacheFrequency(0);
  db.SetCompression(false);
  db.SetSaveOnClose(false);
  db.SetExpandedFileNames(true);
  db.SetUseGrepMatch(false);
  db.SetAutoEdit(false);
  db.SetDateTimeFormatStr("c");
  if (image) {
    db.OpenImage(QDBResolveFileName(state.DatabasePath(), db.ExpandedFileNames()),
                 std::move(*image));
  } else {
    db.SetFileName(state.DatabasePath());
  }
  db.LoadFieldDefs();
  DefinitionFields field(db);

  const int items = db.ItemCount();
  if (items < 1) throw LoadFailure{"the definition file is empty (no header item)"};
  observer.DatabaseProgressMax(items - 1);

  ttrojans& trojans = state.trojans;
  db.First();
  trojans.created = field(kCreated);
  trojans.modified = field(kModified);
  trojans.version = field(kVersion);

  db.Next();
  trojans.count = 0;
  trojans.trojan.reserve(items - 1);
  for (int i = 0; i < items - 1; ++i) {
    if (trojans.count >= kTableSize) {
      WriteLog(state, "The database holds more than " + std::to_string(kTableSize) + " trojans; " +
                          std::to_string(items - 1 - i) + " dropped");
      break;
    }
    ttrojanrec& t = trojans.trojan[trojans.count];
    LoadTrojan(state, field, t);
    trojans.fingerprintcount += t.fingerprintcount;
    ++trojans.count;
    observer.DatabaseProgressStep();
    observer.LetMessagesRun();
    db.Next();
  }
  db.SetFileName("");
}

}  // namespace

std::vector<std::string> SplitPieces(const std::string& text, const std::string& separator) {
  // The store's splitter (TBrkApart) with empty pieces dropped, cutting the pieces straight from
  // the text: no copy of the text and of the list for every field of every trojan. The list is
  // made once at its full length rather than grown piece by piece.
  auto each_piece = [&text, &separator](auto&& take) {
    for (size_t at = 0;;) {
      const size_t p = separator.empty() ? std::string::npos : text.find(separator, at);
      const size_t stop = p == std::string::npos ? text.size() : p;
      if (stop > at) take(at, stop - at);
      if (p == std::string::npos) return;
      at = p + separator.size();
    }
  };
  size_t count = 0;
  each_piece([&count](size_t, size_t) { ++count; });
  std::vector<std::string> pieces;
  pieces.reserve(count);
  each_piece([&](size_t at, size_t length) { pieces.emplace_back(text, at, length); });
  return pieces;
}

uint8_t ParseCleanId(const std::string& text) {
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at >= text.size()) return 0;
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return 0;
    value = value * 10 + (text[at] - '0');
    if (value > 0x80000000LL) return 0;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) return 0;
  return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu);
}

std::string DatabaseLine(const ttrojans& trojans) {
  return "Database v" + trojans.version + ", dated " + trojans.modified + ", " +
         std::to_string(trojans.fingerprintcount) + " trojan definitions.";
}

namespace {

bool LoadFrom(TEngineState& state, std::string* image, TDefsObserver* observer,
              std::string* error) {
  TDefsObserver silent;
  TDefsObserver& obs = observer ? *observer : silent;
  obs.SetStatus(true, "Loading database...");
  state.trojans.Clear();
  std::string why;
  try {
    TQDBItem db;
    Load(state, obs, db, image);
  } catch (const LoadFailure& failure) {
    why = failure.why;
  } catch (const EQDBError& e) {
    why = e.what();
  } catch (const std::exception& e) {
    why = std::string("the definition file could not be read (") + e.what() + ")";
  }
  if (!why.empty()) {
    WriteLog(state, "Unable to load the trojan database: " + why);
    if (error) *error = why;
    return false;
  }
  state.databaseinfo = DatabaseLine(state.trojans);
  obs.ShowDatabaseLine(state.databaseinfo);
  obs.SetStatus(false, "Ready.");
  return true;
}

}  // namespace

bool LoadDatabase(TEngineState& state, TDefsObserver* observer, std::string* error) {
  return LoadFrom(state, nullptr, observer, error);
}

bool LoadDatabaseImage(TEngineState& state, std::string image, TDefsObserver* observer,
                       std::string* error) {
  return LoadFrom(state, &image, observer, error);
}

}  // namespace tarnex
