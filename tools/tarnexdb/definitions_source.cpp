/*
 * Turns the text form of the definitions into the source model and back, and checks a model's
 * contents. The parser goes line by line and collects errors instead of stopping at the first; a
 * Section remembers the keys met since the last bracket line, and closing it reports the missing
 * ones. FormatValue writes what ParseValue reads back to the same bytes, so a change to the
 * quoting rules must be made in both. kListFields drives the three list texts in both directions.
 */
#include "definitions_source.h"

#include <cstdio>

#include "scan/load_database.h"

namespace tarnexdb {
namespace {

constexpr char kCrLf[] = "\r\n";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// A text of blanks alone gives an empty string, as begin runs up to end.
std::string Trim(const std::string& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

std::string At(int line, const std::string& message) {
  return "line " + std::to_string(line) + ": " + message;
}

// Returns -1 for a character that is no hexadecimal digit; zero is a valid result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value as written after "=": literal text, or a quoted text with escapes.
bool ParseValue(const std::string& written, std::string* value, std::string* why) {
  // Only a leading quote turns escapes on. Unquoted a\n stays three characters, backslash
  // included.
  if (written.empty() || written[0] != '"') {
    *value = written;
    return true;
  }
  std::string out;
  size_t i = 1;
  // Ends with i on the first unescaped quote, or at written.size() when there is none.
  for (; i < written.size() && written[i] != '"'; ++i) {
    if (written[i] != '\\') {
      out += written[i];
      continue;
    }
    // A backslash as the last character leaves i at the size, which is reported below as a missing
    // closing quote.
    if (++i >= written.size()) break;
    switch (written[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // The length is tested before each digit is read. In "\x4" the second digit would be the
        // closing quote, so lo is -1 and the value is refused.
        const int hi = i + 1 < written.size() ? HexDigit(written[i + 1]) : -1;
        const int lo = i + 2 < written.size() ? HexDigit(written[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          *why = "\\x needs two hexadecimal digits";
          return false;
        }
        // \x41 gives 4 * 16 + 1 = 65, the letter A. Then i moves to the last digit and the loop
        // steps past it.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        *why = std::string("unknown escape \\") + written[i];
        return false;
    }
  }
  // The closing quote must be the last character. For "ab"c, i is 3 and the last index is 4: text
  // after the quote. For a lone quote, i is 1 and equals the size: no closing quote.
  if (i != written.size() - 1) {
    *why =
        i >= written.size() ? "quoted value has no closing quote" : "text after the closing quote";
    return false;
  }
  *value = out;
  return true;
}

// Quotes are needed where plain text would not survive reading: a leading quote would start the
// escaped form, outer blanks would be trimmed, and a line feed would end the line. Quotes or
// backslashes further inside are read literally and need none.
bool NeedsQuotes(const std::string& v) {
  if (v.empty()) return false;
  if (v[0] == '"' || IsBlank(v.front()) || IsBlank(v.back())) return true;
  // Unsigned, since bytes from 0x80 up would be negative in a signed char and count as control
  // characters.
  for (unsigned char c : v) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string FormatValue(const std::string& v) {
  if (!NeedsQuotes(v)) return v;
  std::string out = "\"";
  for (unsigned char c : v) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Two digits are written even for small values, so a digit that follows is not taken in:
        // byte 1 and then "2" become \x012, read back as the same two characters.
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Whether a line-list text is exactly its non-empty lines joined by CR LF, none of them holding
// a CR or LF of its own: then it is written one line per entry, else as one quoted text.
bool SplitsCleanly(const std::string& text, std::vector<std::string>* lines) {
  *lines = tarnex::SplitPieces(text, kCrLf);
  std::string joined;
  for (const std::string& l : *lines) {
    if (l.find_first_of("\r\n") != std::string::npos) return false;
    if (!joined.empty()) joined += kCrLf;
    joined += l;
  }
  // Catches what splitting loses: if "a", two CR LF and "b" come back as the pieces a and b, the
  // joined text is one CR LF short and the text must be written whole.
  return joined == text;
}

// One section being read: which keys it has seen.
struct Section {
  // An unknown section also leaves kNone, so values below it are reported as outside a section.
  enum Kind { kNone, kHeader, kTrojan } kind = kNone;
  // Line of the section's bracket, used to report keys it lacks.
  int line = 0;
  std::vector<std::string> seen;
};

struct ListField {
  const char* one;  // "fingerprint": one line each
  const char* all;  // "fingerprints": the whole text
  std::string TTrojanSource::*field;
};

constexpr ListField kListFields[] = {
    {"fingerprint", "fingerprints", &TTrojanSource::fingerprints},
    {"cleaner", "cleaners", &TTrojanSource::cleaners},
    {"exception", "exceptions", &TTrojanSource::exceptions},
};

// These keys must be present in their section, though their values may be empty. SingleField must
// accept the same names.
const char* const kHeaderKeys[] = {"version", "created", "modified"};
const char* const kTrojanKeys[] = {"name", "created", "modified", "description"};

bool Seen(const Section& s, const std::string& key) {
  for (const std::string& k : s.seen)
    if (k == key) return true;
  return false;
}

// Does nothing for kNone, so the parser can call it at the first bracket line too.
void CloseSection(const Section& s, std::vector<std::string>* errors) {
  if (s.kind == Section::kHeader) {
    for (const char* key : kHeaderKeys)
      if (!Seen(s, key)) errors->push_back(At(s.line, std::string("[header] has no ") + key));
  } else if (s.kind == Section::kTrojan) {
    for (const char* key : kTrojanKeys)
      if (!Seen(s, key)) errors->push_back(At(s.line, std::string("[trojan] has no ") + key));
  }
}

// Null means the key is not a single-value one. A kind other than kHeader needs at least one
// trojan in src, as back() is used. The pointer is good only until another trojan is added.
std::string* SingleField(TDefinitionsSource* src, Section::Kind kind, const std::string& key) {
  if (kind == Section::kHeader) {
    if (key == "version") return &src->version;
    if (key == "created") return &src->created;
    if (key == "modified") return &src->modified;
    return nullptr;
  }
  TTrojanSource& t = src->trojans.back();
  if (key == "name") return &t.name;
  if (key == "created") return &t.created;
  if (key == "modified") return &t.modified;
  if (key == "description") return &t.description;
  return nullptr;
}

}  // namespace

bool ParseDefinitionsSource(const std::string& text, TDefinitionsSource* src,
                            std::vector<std::string>* errors) {
  *src = TDefinitionsSource();
  // The caller's list may already hold messages; only those added by this call decide the result.
  const size_t errors_before = errors->size();
  Section section;
  bool header_seen = false;
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // A last line without a line feed runs to the end of the text; pos then passes the size and
    // ends the loop.
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string line = Trim(raw);
    // Comment marks count only at the start of a line; a # after a value belongs to the value.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;

    if (line[0] == '[') {
      // The finished section must be closed before its seen keys are dropped by the reset.
      CloseSection(section, errors);
      section = Section();
      section.line = number;
      if (line == "[header]") {
        if (header_seen) errors->push_back(At(number, "a second [header]"));
        if (!src->trojans.empty()) errors->push_back(At(number, "[header] must come first"));
        header_seen = true;
        section.kind = Section::kHeader;
      } else if (line == "[trojan]") {
        if (!header_seen) errors->push_back(At(number, "[trojan] before [header]"));
        section.kind = Section::kTrojan;
        src->trojans.emplace_back();
        src->trojans.back().line = number;
      } else {
        errors->push_back(At(number, "unknown section " + line));
      }
      continue;
    }

    // The first "=" divides the line, so a value may hold more of them.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      errors->push_back(At(number, "expected key = value"));
      continue;
    }
    if (section.kind == Section::kNone) {
      errors->push_back(At(number, "a value outside [header] or [trojan]"));
      continue;
    }
    const std::string key = Trim(line.substr(0, eq));
    std::string value, why;
    // A value that fails is not marked as seen, so a required key is then also reported as missing
    // when the section closes.
    if (!ParseValue(Trim(line.substr(eq + 1)), &value, &why)) {
      errors->push_back(At(number, why));
      continue;
    }

    if (std::string* field = SingleField(src, section.kind, key)) {
      // The first value is kept when a key is repeated.
      if (Seen(section, key)) {
        errors->push_back(At(number, "second " + key));
        continue;
      }
      section.seen.push_back(key);
      *field = value;
      continue;
    }
    bool known = false;
    if (section.kind == Section::kTrojan) {
      TTrojanSource& t = src->trojans.back();
      for (const ListField& lf : kListFields) {
        if (key == lf.one) {
          if (Seen(section, lf.all)) errors->push_back(At(number, key + " after " + lf.all));
          section.seen.push_back(key);
          std::string& all = t.*lf.field;
          // Entries A and B become A, CR LF, B; the separator is added only when some text is
          // already there.
          if (!all.empty()) all += kCrLf;
          all += value;
          known = true;
        } else if (key == lf.all) {
          if (Seen(section, lf.one) || Seen(section, lf.all))
            errors->push_back(At(number, key + " given twice or mixed with " + lf.one));
          section.seen.push_back(key);
          t.*lf.field = value;
          known = true;
        }
      }
    }
    // List keys are looked up only for trojans, so "fingerprint" under [header] ends here.
    if (!known) errors->push_back(At(number, "unknown key " + key));
  }
  // No bracket line follows the last section, so it is closed here.
  CloseSection(section, errors);
  if (!header_seen) errors->push_back("the source has no [header]");
  return errors->size() == errors_before;
}

// Single-value keys are written even when empty, since the parser requires them. An empty list
// text writes no line and reads back as empty.
std::string FormatDefinitionsSource(const TDefinitionsSource& src) {
  std::string out = "[header]\n";
  out += "version = " + FormatValue(src.version) + "\n";
  out += "created = " + FormatValue(src.created) + "\n";
  out += "modified = " + FormatValue(src.modified) + "\n";
  for (const TTrojanSource& t : src.trojans) {
    out += "\n[trojan]\n";
    out += "name = " + FormatValue(t.name) + "\n";
    out += "created = " + FormatValue(t.created) + "\n";
    out += "modified = " + FormatValue(t.modified) + "\n";
    out += "description = " + FormatValue(t.description) + "\n";
    for (const ListField& lf : kListFields) {
      const std::string& text = t.*lf.field;
      std::vector<std::string> lines;
      if (SplitsCleanly(text, &lines)) {
        for (const std::string& l : lines)
          out += std::string(lf.one) + " = " + FormatValue(l) + "\n";
      } else {
        out += std::string(lf.all) + " = " + FormatValue(text) + "\n";
      }
    }
  }
  return out;
}

// Adds to errors and returns true if this call added none. It works on the model alone, so it also
// serves one that was not parsed from text.
bool CheckDefinitions(const TDefinitionsSource& src, std::vector<std::string>* errors) {
  const size_t errors_before = errors->size();
  // The \x00 escape can put a zero byte into a parsed value.
  auto no_zero = [&](const std::string& text, const std::string& what) {
    if (text.find('\0') != std::string::npos)
      errors->push_back(what + " holds a zero byte, which the store cannot keep");
  };
  no_zero(src.version, "[header] version");
  no_zero(src.created, "[header] created");
  no_zero(src.modified, "[header] modified");
  for (const TTrojanSource& t : src.trojans) {
    const std::string where = (t.line ? At(t.line, "") : std::string()) + "trojan " + t.name;
    for (const std::string* f : {&t.name, &t.created, &t.modified, &t.description, &t.fingerprints,
                                 &t.cleaners, &t.exceptions})
      no_zero(*f, where);
    for (const std::string& fp : tarnex::SplitPieces(t.fingerprints, kCrLf)) {
      // Lower-case digits are refused too, even at the right length.
      bool ok = fp.size() == 32;
      for (char c : fp) ok = ok && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
      if (!ok)
        errors->push_back(where + ": fingerprint \"" + fp +
                          "\" is not 32 upper-case hexadecimal digits");
    }
    for (const std::string& cl : tarnex::SplitPieces(t.cleaners, kCrLf)) {
      // The text before the first comma needs at least one more piece: "a,b" passes, "a" alone
      // does not.
      if (tarnex::SplitPieces(cl, ",").size() < 2)
        errors->push_back(where + ": cleaner line \"" + cl + "\" has no argument");
    }
  }
  return errors->size() == errors_before;
}

}  // namespace tarnexdb
