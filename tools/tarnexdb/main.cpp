// tarnexdb: the definitions tool.
//
//   tarnexdb build SOURCE -o FILE [--password P] [--compress]
//   tarnexdb decompile FILE [--password P] [-o SOURCE]
//   tarnexdb list FILE [--password P]
//   tarnexdb fingerprint FILE...
//   tarnexdb verify FILE [--password P] [--sysdir DIR] [--windir DIR]
//   tarnexdb --help | --version
//
// A FILE without extension is FILE.QDB, as the store reads it. Exit status: 0 done, 1 the work
// failed (bad source, unreadable file, load failure), 2 usage, no memory, or output that could
// not be written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "definitions_file.h"
#include "finish_output.h"
#include "definitions_source.h"
#include "platform/file_read.h"
#include "platform/files.h"
#include "scan/engine_state.h"
#include "scan/fingerprint.h"
#include "scan/load_database.h"
#include "scan/product_version.h"
#include "store/qdb.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
// Doubles as the signal for Run to print the usage text, so a command returns it only for a wrong
// command line and reports any other failure as kFailed.
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: tarnexdb build SOURCE -o FILE [--password P] [--compress]\n"
    "       tarnexdb decompile FILE [--password P] [-o SOURCE]\n"
    "       tarnexdb list FILE [--password P]\n"
    "       tarnexdb fingerprint FILE...\n"
    "       tarnexdb verify FILE [--password P] [--sysdir DIR] [--windir DIR]\n"
    "       tarnexdb --help | --version\n"
    "A FILE without extension is FILE.QDB.\n";

struct Args {
  std::string command;
  std::vector<std::string> files;
  std::string output;
  // Stands when --password is absent. An explicit --password "" replaces it with the empty string,
  // so the two command lines can behave differently.
  std::string password = tarnex::kDefaultDbPassword;
  std::string sysdir;
  std::string windir;
  bool compress = false;
};

// Takes argv[1] as the command without checking it; Run rejects unknown ones. Options and file
// names may then come in any order, and a repeated option keeps its last value. Each option is
// accepted for every command, and one the command has no use for is ignored, as --compress is by
// list.
bool ParseArgs(int argc, char** argv, Args* args) {
  if (argc < 2) return false;
  args->command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument whatever it looks like, so "-o --compress" names an output file
    // "--compress". It moves the loop's own i, so that the value is not read again as an option or
    // file.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    if (a == "-o") {
      if (!value(&args->output)) return false;
    } else if (a == "--password") {
      if (!value(&args->password)) return false;
    } else if (a == "--sysdir") {
      if (!value(&args->sysdir)) return false;
    } else if (a == "--windir") {
      if (!value(&args->windir)) return false;
    } else if (a == "--compress") {
      args->compress = true;
    } else if (a == "--") {
      // Steps past the "--" and takes the rest as files, even names that begin with a dash. The
      // inner loop uses up i, which ends the outer one too.
      for (++i; i < argc; ++i) args->files.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" does not come here, as the test asks for more than one character; it is taken
      // as a file name.
      std::cerr << "tarnexdb: unknown option " << a << "\n";
      return false;
    } else {
      args->files.push_back(a);
    }
  }
  return true;
}

// Goes from text to model to file, and calls the writer only once both parsing and checking have
// passed. The check runs only on a source that parsed, so the errors printed come from one stage
// or the other.
int Build(const Args& args) {
  if (args.files.size() != 1 || args.output.empty()) return kUsage;
  std::string text;
  if (!platform::ReadWholeFile(args.files[0], &text)) {
    std::cerr << "tarnexdb: cannot read " << args.files[0] << "\n";
    return kFailed;
  }
  tarnexdb::TDefinitionsSource src;
  std::vector<std::string> errors;
  if (!tarnexdb::ParseDefinitionsSource(text, &src, &errors) ||
      !tarnexdb::CheckDefinitions(src, &errors)) {
    for (const std::string& e : errors) std::cerr << args.files[0] << ": " << e << "\n";
    return kFailed;
  }
  // Only a warning: the whole source is still handed to the writer and the status can still be 0.
  // Exactly kTableSize trojans give no warning.
  if (src.trojans.size() > static_cast<size_t>(tarnex::kTableSize)) {
    std::cerr << "tarnexdb: warning: " << src.trojans.size()
              << " trojans; the scanner loads the first " << tarnex::kTableSize << "\n";
  }
  std::string why;
  if (!tarnexdb::WriteDefinitionsFile(src, args.output, args.password, args.compress, &why)) {
    std::cerr << "tarnexdb: " << args.output << ": " << why << "\n";
    return kFailed;
  }
  return kOk;
}

// The reverse of Build, except that it does not run CheckDefinitions, so a file whose fields would
// fail that check can still be turned into text.
int Decompile(const Args& args) {
  if (args.files.size() != 1) return kUsage;
  tarnexdb::TDefinitionsSource src;
  std::string why;
  if (!tarnexdb::ReadDefinitionsFile(args.files[0], args.password, &src, &why)) {
    std::cerr << "tarnexdb: " << args.files[0] << ": " << why << "\n";
    return kFailed;
  }
  const std::string text = tarnexdb::FormatDefinitionsSource(src);
  if (args.output.empty()) {
    std::cout << text;
    return kOk;
  }
  // Binary mode keeps the line ends as the formatter made them; text mode on Windows would turn
  // each LF into CR LF.
  std::ofstream out(args.output, std::ios::binary);
  out << text;
  // Flushed here because an error met in the destructor would go unnoticed. A failed open is
  // caught as well, since the stream is then already in a failed state.
  if (!out.flush()) {
    std::cerr << "tarnexdb: cannot write " << args.output << "\n";
    return kFailed;
  }
  return kOk;
}

// Loads the file exactly as the scanner does. A missing file is reported as such: handing its
// name to the store would create an empty store in its place.
bool LoadLikeTheScanner(const Args& args, tarnex::TEngineState* state) {
  // Both callers have already answered a wrong count with kUsage; this keeps files[0] within range
  // for any further caller.
  if (args.files.size() != 1) return false;
  // Resolved as the store resolves it, so that the test below looks at the file it will open.
  state->dbfilename = QDBResolveFileName(args.files[0], false);
  state->dbpassword = args.password;
  state->sysdir = args.sysdir;
  state->windir = args.windir;
  state->options.logoptions.log = false;
  std::string why;
  if (!platform::FileExists(state->dbfilename)) {
    why = "no such file";
  } else if (tarnex::LoadDatabase(*state, nullptr, &why)) {
    return true;
  }
  std::cerr << "Unable to load the trojan database! " << state->dbfilename << ": " << why << "\n";
  return false;
}

// The load itself is the whole check: success prints the database's summary line, failure has
// already been reported by LoadLikeTheScanner.
int Verify(const Args& args) {
  if (args.files.size() != 1) return kUsage;
  tarnex::TEngineState state;
  if (!LoadLikeTheScanner(args, &state)) return kFailed;
  std::cout << state.databaseinfo << "\n";
  return kOk;
}

int List(const Args& args) {
  if (args.files.size() != 1) return kUsage;
  tarnex::TEngineState state;
  if (!LoadLikeTheScanner(args, &state)) return kFailed;
  const tarnex::ttrojans& db = state.trojans;
  std::cout << state.databaseinfo << "\n";
  // Walks the table the scanner's loader filled, not the file, so trojans beyond the scanner's
  // table size are not listed.
  for (int t = 0; t < db.count; ++t) {
    const tarnex::ttrojanrec& rec = db.trojan[t];
    std::cout << rec.name << "\t" << rec.fingerprintcount << " fingerprint(s)\t" << rec.cleanercount
              << " cleaner(s)\t" << rec.modified << "\n";
  }
  return kOk;
}

// One bad file does not stop the rest: its message goes to standard error, the loop goes on, and
// the final status stays kFailed even if later files succeed.
int Fingerprint(const Args& args) {
  if (args.files.empty()) return kUsage;
  int status = kOk;
  for (const std::string& path : args.files) {
    std::string fp;
    if (tarnex::FileFingerprint(path, fp)) {
      std::cout << fp << "  " << path << "\n";
    } else {
      // FileFingerprint only says that it failed, so the file is opened a second time to tell one
      // that cannot be opened from one that is empty or unreadable.
      std::ifstream probe(path, std::ios::binary);
      std::cerr << "tarnexdb: " << path
                << (probe ? ": empty or unreadable, no fingerprint\n" : ": cannot open\n");
      status = kFailed;
    }
  }
  return status;
}

// --help and --version count only when they stand alone. With anything after them they are read as
// a command name, match none, and end in the usage text with status 2.
int Run(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kUsageText;
    return kOk;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "tarnexdb " << tarnex::kProductVersion << " (build " << tarnex::kProductBuild
              << ")\n";
    return kOk;
  }
  Args args;
  // Stays kUsage when the arguments do not parse or the command is unknown, so both cases need no
  // branch of their own.
  int status = kUsage;
  if (ParseArgs(argc, argv, &args)) {
    if (args.command == "build") {
      status = Build(args);
    } else if (args.command == "decompile") {
      status = Decompile(args);
    } else if (args.command == "list") {
      status = List(args);
    } else if (args.command == "fingerprint") {
      status = Fingerprint(args);
    } else if (args.command == "verify") {
      status = Verify(args);
    }
  }
  if (status == kUsage) std::cerr << kUsageText;
  return status;
}

}  // namespace

// The starting value is what running out of memory leaves behind: status 2, without the usage
// text, because the exception skips the line in Run that prints it. Both paths go through
// FinishOutput, whose result is the exit status.
int main(int argc, char** argv) {
  int status = kUsage;
  try {
    status = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "tarnexdb: out of memory\n";
  }
  return tools::FinishOutput("tarnexdb", status);
}
