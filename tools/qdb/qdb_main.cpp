// qdb: a command-line tool for people who maintain store files.
//
//   qdb create FILE                        a new, empty store
//   qdb put FILE KEY [--in PATH] [--compress]   add or replace an item (bytes from stdin)
//   qdb get FILE KEY                       the item's bytes to stdout
//   qdb del FILE KEY
//   qdb list FILE [--filter PATTERN] [--grep]   keys in navigation order
//   qdb admin-put FILE KEY VALUE           VALUE may hold \xHH and \\ escapes
//   qdb admin-list FILE
//   qdb fields FILE                        the field definitions
//   qdb dump FILE                          every item with its fields as text
//   qdb check FILE                         signature, lengths, key order, every body
//   qdb --help | --version
// Every command takes --password P. FILE is resolved as the store resolves it (a name without
// extension gets ".QDB"). Exit status: 0 success, 1 invalid file (check), missing key, or the
// store saved under another name because its file changed meanwhile; 2 usage, I/O errors, no
// memory, or output that could not be written.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "finish_output.h"
#include "platform/files.h"
#include "scan/product_version.h"
#include "store/qdb_author.h"
#include "store/qdb_item.h"

namespace {

constexpr int kOk = 0, kNotFound = 1, kFailed = 2;

struct Args {
  std::string command, file, key, value, in, filter, password;
  bool compress = false, grep = false, has_in = false;
  std::string shown;  // the file's name as the store resolves it, for messages
};

const char kUsageText[] =
    "usage: qdb COMMAND FILE [ARGS] [--password P]\n"
    "  create FILE | put FILE KEY [--in PATH] [--compress] | get FILE KEY | del FILE KEY\n"
    "  list FILE [--filter PATTERN] [--grep] | admin-put FILE KEY VALUE | admin-list FILE\n"
    "  fields FILE | dump FILE | check FILE\n"
    "  qdb --help | --version\n"
    "A FILE without extension is FILE.QDB.\n";

int Usage() {
  std::fputs(kUsageText, stderr);
  return kFailed;
}

bool Parse(int argc, char** argv, Args* a) {
  std::vector<std::string> pos;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (s == "--password") {
      if (!value(&a->password)) return false;
    } else if (s == "--in") {
      if (!value(&a->in)) return false;
      a->has_in = true;
    } else if (s == "--filter") {
      if (!value(&a->filter)) return false;
    } else if (s == "--compress") {
      a->compress = true;
    } else if (s == "--grep") {
      a->grep = true;
    } else if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
      return false;
    } else {
      pos.push_back(s);
    }
  }
  if (pos.size() < 2) return false;
  a->command = pos[0];
  a->file = pos[1];
  size_t want = 2;
  if (a->command == "put" || a->command == "get" || a->command == "del") want = 3;
  if (a->command == "admin-put") want = 4;
  if (pos.size() != want) return false;
  if (want >= 3) a->key = pos[2];
  if (want == 4) a->value = pos[3];
  // The store's own rule, before any test of the file: "store" is "store.QDB".
  a->shown = QDBResolveFileName(a->file, false);
  return true;
}

// "\xHH" and "\\" in a command-line value.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
        isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Printable form: control and high bytes as \xHH, backslash as \\.
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 32 || c > 126) {
      char b[5];
      snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool ReadAll(std::FILE* f, std::string* out) {
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  return !std::ferror(f);
}

// Opens the store; reading commands need an existing file and never write it.
void Open(TQDBItem& db, const Args& a, bool writes) {
  if (!writes) {
    if (!platform::FileExists(a.shown))
      throw EQDBFileError(qdb::FileFailureMessage(platform::kFailNotFound, a.shown, a.shown));
    db.SetReadOnly(true);
    db.SetSaveOnClose(false);
  }
  db.SetPassword(a.password);
  db.SetFileName(a.shown);
}

// Closes a changed store. When its file changed on disk while it was open, the store keeps that
// file and saves under "1." + the name: the user must hear where the change went.
int CloseSaving(TQDBItem& db) {
  const std::string named = db.FileName();
  db.SetFileName("");
  if (!db.SavedFileName().empty() && db.SavedFileName() != named) {
    std::fprintf(stderr, "%s changed while it was open; the store was saved to %s\n",
                 named.c_str(), db.SavedFileName().c_str());
    return kNotFound;
  }
  return kOk;
}

int List(TQDBItem& db, const Args& a) {
  db.SetFilter(a.filter);
  db.SetUseGrepMatch(a.grep);
  if (db.ItemCount() == 0) return kOk;
  bool none = false;
  db.WarnOutOfBounds = [&none](TQDB&) { none = true; };
  db.First();
  if (none) return kOk;
  for (;;) {
    std::printf("%s\n", db.CurrentKey().c_str());
    int at = db.ItemIndex();
    db.Next();
    if (db.ItemIndex() == at) break;
  }
  return kOk;
}

int Dump(TQDBItem& db) {
  db.LoadFieldDefs();
  std::printf("items: %d\n", db.ItemCount());
  if (db.ItemCount() == 0) return kOk;
  for (int i = 0; i < db.ItemCount(); ++i) {
    db.MoveTo(i);
    db.LoadFields();
    std::printf("[%s]\n", Escape(db.CurrentKey()).c_str());
    if (db.FieldCount() == 0) {
      std::string bytes;
      db.GetItem(bytes);
      std::printf("  %s\n", Escape(bytes).c_str());
    }
    for (int f = 0; f < db.FieldCount(); ++f)
      std::printf("  %s = %s\n", db.FieldName(f).c_str(), Escape(db.FieldText(f)).c_str());
  }
  return kOk;
}

int Check(TQDBItem& db) {
  // The store sorts an index that is out of order when it opens it; check reports the file.
  if (db.OrderRepaired()) {
    std::fprintf(stderr, "keys out of order in the file's index\n");
    return kNotFound;
  }
  bool cs = db.AdminKeyExists("QDBCaseSensitive") && db.AdminFlag("QDBCaseSensitive");
  std::string prev, bytes;
  for (int i = 0; i < db.ItemCount(); ++i) {
    std::string key = db.KeyAt(i);
    if (i > 0 && qdb::CompareKeys(prev, key, cs) >= 0) {
      std::fprintf(stderr, "duplicate keys: '%s' and '%s'\n", Escape(prev).c_str(),
                   Escape(key).c_str());
      return kNotFound;
    }
    db.MoveTo(i);
    db.GetItem(bytes);
    prev = key;
  }
  std::vector<std::string> admin;
  db.AdminKeys(admin, "");
  for (const std::string& k : admin) db.AdminString(k);
  std::printf("ok: %d items, %d admin items\n", db.ItemCount(), static_cast<int>(admin.size()));
  return kOk;
}

int RunOn(TQDBItem& db, const Args& a) {
  const std::string& c = a.command;
  if (c == "create") {
    if (platform::FileExists(a.shown) || platform::DirectoryExists(a.shown)) {
      std::fprintf(stderr, "%s already exists\n", a.shown.c_str());
      return kFailed;
    }
    Open(db, a, true);
    if (a.password.empty()) db.SetSaveOnClose(false);  // the 21-byte file as created
    db.SetFileName("");
    return kOk;
  }
  if (c == "put" || c == "del" || c == "admin-put") {
    Open(db, a, true);
    if (c == "admin-put") {
      TQDBAuthor::PutAdminItem(db, a.key, Unescape(a.value));
    } else if (c == "del") {
      if (!db.FindKey(a.key)) {
        std::fprintf(stderr, "The key '%s' does not exist\n", a.key.c_str());
        db.SetSaveOnClose(false);
        return kNotFound;
      }
      db.TQDB::Delete();
    } else {
      std::string bytes;
      std::FILE* in = stdin;
      platform::FileStatus status;
      if (a.has_in) in = platform::OpenFile(a.in, "rb", false, &status);
      if (!in) {
        std::fprintf(stderr, "%s\n",
                     qdb::FileFailureMessage(status.kind, a.in, a.in, status.code).c_str());
        db.SetSaveOnClose(false);
        return kFailed;
      }
      platform::SetBinaryMode(in);
      bool ok = ReadAll(in, &bytes);
      if (in != stdin) std::fclose(in);
      if (!ok) {
        db.SetSaveOnClose(false);
        return kFailed;
      }
      db.SetCompression(a.compress);
      if (db.FindKey(a.key)) {
        db.ChangeItem(bytes);
      } else {
        db.AddItem(bytes, a.key);
      }
    }
    return CloseSaving(db);
  }
  Open(db, a, false);
  if (c == "get") {
    if (!db.FindKey(a.key)) {
      std::fprintf(stderr, "The key '%s' does not exist\n", a.key.c_str());
      return kNotFound;
    }
    std::string bytes;
    db.GetItem(bytes);
    platform::SetBinaryMode(stdout);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return kOk;
  }
  if (c == "list") return List(db, a);
  if (c == "admin-list") {
    std::vector<std::string> keys;
    db.AdminKeys(keys, "");
    for (const std::string& k : keys) {
      db.AdminKeyExists(k);
      std::string raw;
      db.ReadAdminItem(raw);
      std::printf("%s = %s\n", Escape(k).c_str(), Escape(raw).c_str());
    }
    return kOk;
  }
  if (c == "fields") {
    db.LoadFieldDefs();
    for (int i = 0; i < db.FieldCount(); ++i)
      std::printf("%d %s type %d\n", i, db.FieldName(i).c_str(), db.FieldType(i));
    return kOk;
  }
  if (c == "dump") return Dump(db);
  if (c == "check") return Check(db);
  return Usage();
}

int Run(const Args& a) {
  TQDBItem db;
  try {
    return RunOn(db, a);
  } catch (...) {
    // A command that fails part-way saves nothing; the store's work files go with it.
    db.SetSaveOnClose(false);
    throw;
  }
}

int Main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsageText, stdout);
    return kOk;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("qdb %s (build %s)\n", tarnex::kProductVersion, tarnex::kProductBuild);
    return kOk;
  }
  Args a;
  if (!Parse(argc, argv, &a)) return Usage();
  static const char* const kCommands[] = {"create",    "put",        "get",    "del",  "list",
                                          "admin-put", "admin-list", "fields", "dump", "check"};
  bool known = false;
  for (const char* k : kCommands) known = known || a.command == k;
  if (!known) return Usage();
  try {
    return Run(a);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qdb: out of memory\n");
    return kFailed;
  } catch (const EQDBError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    if (a.command != "check") return kFailed;
    // check: a damaged file is "invalid"; a wrong password or an I/O failure is not.
    bool invalid = dynamic_cast<const EQDBIndexError*>(&e) ||
                   dynamic_cast<const EQDBItemError*>(&e) ||
                   std::strstr(e.what(), "is not a valid QDB file") != nullptr;
    return invalid ? kNotFound : kFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return tools::FinishOutput("qdb", Main(argc, argv));
}
