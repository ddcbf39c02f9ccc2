// zlmsgtool: makes and inspects message files.
//   zlmsgtool dump FILE                  text form of a binary message file on standard output
//   zlmsgtool build TEXT -o FILE         binary message file from a text form
//   zlmsgtool show [--today YYYY-MM-DD] FILE
//                                        the message as a reader sees it
// Exit 0 on success, 1 for a file that is not a message (show: no subject), 2 for errors.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binary_form.h"
#include "message_content.h"
#include "message_text.h"
#include "stdout_binary.h"
#include "storage_format.h"
#include "text_form.h"

using namespace zlmsg;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "zlmsgtool: %s\n", message.c_str());
  return 2;
}

int Usage() {
  std::fprintf(stderr,
               "usage: zlmsgtool dump FILE\n"
               "       zlmsgtool build TEXT -o FILE\n"
               "       zlmsgtool show [--today YYYY-MM-DD] FILE\n");
  return 2;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open the file";
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // The size is judged before out is resized, so an oversized file costs no memory. tellg() gives
  // -1 on failure, which must be caught before the cast to unsigned.
  if (size < 0 || uint64_t(size) > kMaxFileSize) {
    error = path + ": the file is larger than a message file can be";
    return false;
  }
  out.resize(size_t(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
    error = path + ": cannot read the file";
    return false;
  }
  return true;
}

// True means root holds something usable, not that the file was intact: a damaged but readable
// file only draws a warning on stderr, and the exit status does not show it.
bool LoadTree(const std::string& path, TreeKey& root, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes, error)) return false;
  ReadStatus s = ReadBinary(bytes.data(), bytes.size(), root);
  if (!Readable(s)) {
    error = path + ": " + ReadStatusText(s);
    return false;
  }
  // The library reads such a file as far as it goes; so does the tool, and says so.
  if (s != ReadStatus::kOk)
    std::fprintf(stderr, "zlmsgtool: warning: %s: %s; its complete records are read\n",
                 path.c_str(), ReadStatusText(s));
  return true;
}

void WriteOut(const std::string& text) {
  SetStdoutBinary();
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int Dump(const std::string& path) {
  TreeKey root;
  std::string error;
  if (!LoadTree(path, root, error)) return Fail(error);
  WriteOut(ExportText(root));
  // stdout is buffered, so a full disk may first show at the flush.
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write standard output");
}

// The output is opened only after the text has been read and parsed, so a missing input or an
// overlong line leaves an existing output file as it was.
int Build(const std::string& text_path, const std::string& out_path) {
  std::vector<uint8_t> text;
  std::string error;
  if (!ReadFile(text_path, text, error)) return Fail(error);
  TextParse parsed = ParseText(reinterpret_cast<const char*>(text.data()), text.size());
  if (parsed.stop == TextStop::kLongLine)
    return Fail(text_path + ": line " + std::to_string(parsed.stop_line) +
                " is 1024 bytes or longer; the format cannot hold it");
  if (parsed.stop == TextStop::kUnterminatedLastLine)
    std::fprintf(stderr, "zlmsgtool: warning: %s: line %zu has no line break and is not read\n",
                 text_path.c_str(), parsed.stop_line);
  TreeKey root;
  ImportText(root, parsed);
  std::vector<uint8_t> bytes = WriteBinary(root);
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())))
    return Fail(out_path + ": cannot write the file");
  // close() writes out what is still buffered and sets the fail state if it cannot, hence the
  // second check.
  out.close();
  if (!out) return Fail(out_path + ": cannot write the file");
  return 0;
}

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts a leap day at the very end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted to round down: y = -1 gives era
  // -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Months from March run 31, 30, 31, 30, 31 and repeat, 153 days in five, which the integer
  // formula reproduces. For 1970-01-01, y is 1969, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 - 719468 = 0.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// Undoes the steps of DaysFromCivil, starting from a Julian day number. 2440588 gives z 719468,
// era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1970-01-01.
std::string DateOfDayNumber(uint32_t jdn) {
  int64_t z = int64_t(jdn) - 2440588 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days gathered so far, so that dividing by 365 gives the year; the last term
  // keeps day 146096, the era's closing leap day, in year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = int64_t(yoe) + era * 400 + (m <= 2);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

// The file name's stamp is UTC; readers see it in local time.
std::string LocalDate(const Stamp& s) {
  if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > 31) return "(no date in the file name)";
  // Summed by hand because mktime() would read the fields as local time; localtime() then applies
  // the zone.
  int64_t secs = DaysFromCivil(s.year, s.month, s.day) * 86400 + s.hour * 3600 + s.minute * 60 +
                 s.second;
  std::time_t t = std::time_t(secs);
  std::tm* local = std::localtime(&t);
  if (!local) return "(date out of range)";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03u", local->tm_year + 1900,
                local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec,
                unsigned(s.milliseconds));
  return buf;
}

// The local calendar day as DayNumber counts it, or 0 if the clock cannot be converted.
uint32_t Today() {
  std::time_t now = std::time(nullptr);
  std::tm* local = std::localtime(&now);
  return local ? DayNumber(local->tm_mday, local->tm_mon + 1, local->tm_year + 1900) : 0;
}

// CR LF and lone CR as the platform's line ends (standard output translates them on Windows).
std::string Crlf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR of a pair is dropped and its LF copied on the next turn, so "a\r\nb\rc" ends as
    // "a\nb\nc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\r' ? '\n' : text[i];
  }
  return out;
}

int Show(const std::string& path, uint32_t today) {
  TreeKey root;
  std::string error;
  if (!LoadTree(path, root, error)) return Fail(error);
  MessageContent m;
  TreeSource src(root);
  ReadMessageContent(src, m);
  // Tested before anything is printed, so status 1 leaves standard output empty.
  if (m.subject.empty()) {
    std::fprintf(stderr, "zlmsgtool: %s: not a message (it has no subject)\n", path.c_str());
    return 1;
  }
  static const char* kPriority[] = {"low", "normal", "high"};
  std::string out;
  out += "Kind:     " + std::string(KindName(KindOfPath(path))) + "\n";
  out += "Id:       " + std::to_string(m.id) + "\n";
  out += "Priority: " + std::string(kPriority[m.priority]) + "\n";
  out += "Date:     " + LocalDate(StampOfFileName(path)) + "\n";
  if (m.expiration == 0) {
    out += "Expires:  never\n";
  } else {
    // Day numbers make this plain arithmetic: expiring on 2440588 (1970-01-01) with 7 days before
    // and 30 after gives 1969-12-25 and 1970-01-31.
    out += "Expires:  " + DateOfDayNumber(m.expiration) + " (alert from " +
           DateOfDayNumber(m.expiration - uint32_t(m.alert_before)) + ", deleted from " +
           DateOfDayNumber(m.expiration + uint32_t(m.delete_after)) + ")\n";
  }
  uint32_t flags = AlertFlags(m.expiration, m.alert_before, m.delete_after, today);
  std::string state = flags == 0 ? "none" : "";
  if (flags & ALERT_DUE) state += "alert due";
  if (flags & DELETE_DUE) state += ", delete due";
  out += "Alert:    " + state + " (on " + DateOfDayNumber(today) + ")\n";
  // Then the message as saved as text: subject, body and links reflowed.
  out += "\n" + Crlf(MessageAsText(m));
  // Not through WriteOut: binary mode would turn off the line-end translation that Crlf relies on.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write standard output");
}

bool ParseToday(const char* text, uint32_t& day) {
  int y, m, d;
  char tail;
  // tail catches anything after the day: 2003-01-15x converts four items and is refused. So is a
  // year below 100, such as 03-01-15.
  if (std::sscanf(text, "%d-%d-%d%c", &y, &m, &d, &tail) != 3 || y < 100) return false;
  day = DayNumber(d, m, y);
  return day != 0;
}

}  // namespace

// Commands are matched by exact argument count and position, so --today must come before FILE and
// -o after TEXT; anything else ends in the usage.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "dump") return Dump(args[1]);
  if (args.size() == 4 && args[0] == "build" && args[2] == "-o") return Build(args[1], args[3]);
  if (args.size() == 2 && args[0] == "show") return Show(args[1], Today());
  if (args.size() == 4 && args[0] == "show" && args[1] == "--today") {
    uint32_t day;
    if (!ParseToday(args[2].c_str(), day)) return Fail("--today wants a date as YYYY-MM-DD");
    return Show(args[3], day);
  }
  return Usage();
}
