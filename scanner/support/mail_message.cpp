/*
 * Turns a message description into the complete text of a MIME mail, and prepares such text for
 * the SMTP DATA command. ComposeMessage checks the headers, normalises the body lines, picks 7bit
 * or quoted-printable for them, and adds attachments as base64 parts of a multipart body. The
 * caller supplies the date and the seed, so the same input and attachment contents give the same
 * message. DotStuffForData is a separate, later step: its result carries the end-of-data mark and
 * is for the wire only.
 */
#include "mail_message.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/ascii.h"
#include "platform/file_read.h"

namespace support {
namespace {

const char kCrLf[] = "\r\n";
// RFC 5322 allows 998 characters a line; text lines longer than this go quoted-printable.
constexpr size_t kMaxTextLine = 998;

// Body lines with every line break inside them turned into separate lines.
std::vector<std::string> SplitLines(const std::vector<std::string>& lines) {
  // "a\r\nb\n" gives three lines, "a", "b" and an empty one; an empty input line stays one empty
  // line.
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    std::string cur;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (c == '\r' || c == '\n') {
        out.push_back(cur);
        cur.clear();
        // CR LF is a single break; without skipping the LF it would add an empty line.
        if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ++i;
      } else {
        cur += c;
      }
    }
    out.push_back(cur);
  }
  return out;
}

bool IsPlain7Bit(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // Expects lines already split: the limit applies to each line without its CR LF, and exactly
    // 998 characters still pass.
    if (line.size() > kMaxTextLine) return false;
    for (unsigned char c : line)
      if (c >= 0x80 || c == 0) return false;
  }
  return true;
}

std::string FileName(const std::string& path) {
  // The colon covers drive-relative paths, so "C:a.txt" gives "a.txt". A path ending in a
  // separator gives an empty name.
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool DomainChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

// A file name safe inside a quoted MIME parameter.
std::string QuotedParameter(const std::string& name) {
  // Works byte by byte, so a character of two non-ASCII bytes becomes two underscores. Control
  // characters go too, which keeps a line break in a file name out of the part headers.
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
      out += '_';
    else
      out += char(c);
  }
  return out;
}

}  // namespace

TMailDate MailDateNow() {
  std::time_t now = std::time(nullptr);
  // Copied at once, because localtime and gmtime may share one static buffer and the second call
  // would overwrite the first result.
  std::tm local = *std::localtime(&now);
  std::tm utc = *std::gmtime(&now);
  TMailDate d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  d.hour = local.tm_hour;
  d.minute = local.tm_min;
  d.second = local.tm_sec;
  d.weekday = local.tm_wday;
  // Offset from the two broken-down forms of the same instant (days apart at most by one).
  int day_diff = local.tm_yday - utc.tm_yday;
  if (day_diff > 1) day_diff = -1;  // local is in the previous year
  if (day_diff < -1) day_diff = 1;  // local is in the next year
  // Local 01:00 against 23:00 UTC the day before gives 1440 + (1 - 23) * 60 = 120 minutes. On 1
  // January against 31 December the day numbers differ by -364 or -365, which the lines above turn
  // into 1.
  d.utc_offset_minutes =
      day_diff * 24 * 60 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  return d;
}

std::string FormatMailDate(const TMailDate& d) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The sign is split off first so that division and remainder work on a positive number: -330
  // prints as "-0530".
  int off = d.utc_offset_minutes;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char buf[64];
  // The remainders keep odd input inside the name tables: month 0 picks "Dec" instead of reading
  // before the array.
  std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                kDays[(d.weekday % 7 + 7) % 7], d.day, kMonths[((d.month - 1) % 12 + 12) % 12],
                d.year, d.hour, d.minute, d.second, sign, off / 60, off % 60);
  return buf;
}

bool HasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

std::string Base64Lines(const std::string& data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // 57 input bytes fill one line of 76 characters, and CR LF makes it 78.
  out.reserve(data.size() / 57 * 78 + 80);
  size_t line = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    // Bytes go through unsigned char, or those from 0x80 up could be sign-extended and spoil the
    // neighbouring bits. The single byte "A" gives "QQ==": two digits from its bits and padding
    // for the two absent bytes.
    uint32_t v = uint32_t((unsigned char)data[i]) << 16;
    size_t n = data.size() - i;
    if (n > 1) v |= uint32_t((unsigned char)data[i + 1]) << 8;
    if (n > 2) v |= uint32_t((unsigned char)data[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
    line += 4;
    if (line == 76) {
      out += kCrLf;
      line = 0;
    }
  }
  if (line) out += kCrLf;
  return out;
}

std::string QuotedPrintable(const std::vector<std::string>& lines) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const std::string& line : lines) {
    std::string cur;
    for (size_t i = 0; i < line.size(); ++i) {
      auto c = (unsigned char)line[i];
      bool last = i + 1 == line.size();
      std::string piece;
      // Space and tab are encoded only at a line's end, where transports may strip them.
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
        piece = char(c);
      } else {
        piece = {'=', kHex[c >> 4], kHex[c & 15]};
      }
      // A dot at a line's start is encoded too, so no line is ever a lone ".".
      if (cur.empty() && c == '.') piece = "=2E";
      // 75 characters leave room for the soft break's "=" within the 76 that quoted-printable
      // allows. A piece is added whole, so an "=XX" is never split across lines.
      if (cur.size() + piece.size() > 75) {
        out += cur + "=" + kCrLf;
        cur.clear();
      }
      cur += piece;
    }
    out += cur + kCrLf;
  }
  return out;
}

std::string EncodeHeaderValue(const std::string& value, const char* charset) {
  // A long value is encoded even if it is plain ASCII, because encoded words give it places to
  // fold.
  bool plain = value.size() <= 76;
  for (unsigned char c : value)
    if (c >= 0x80 || c < 0x20) plain = false;
  if (plain) return value;
  static const char kHex[] = "0123456789ABCDEF";
  const std::string head = std::string("=?") + charset + "?Q?";
  std::string out, word;
  // Closes the current encoded word. Later words start on a continuation line; decoders drop the
  // white space between adjacent encoded words, so the fold does not show in the value.
  auto flush = [&] {
    if (!out.empty()) out += "\r\n ";
    out += head + word + "?=";
    word.clear();
  };
  for (unsigned char c : value) {
    std::string piece;
    if (c == ' ')
      piece = "_";
    else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
             c == '!' || c == '*' || c == '+' || c == '-' || c == '/')
      piece = char(c);
    else
      piece = {'=', kHex[c >> 4], kHex[c & 15]};
    // Encoded words are at most 75 characters.
    if (head.size() + word.size() + piece.size() + 2 > 75) flush();
    // With charset windows-1252 the head takes 17 characters and the end 2, which leaves 56 for
    // the text of each word.
    word += piece;
  }
  if (!word.empty() || out.empty()) flush();
  return out;
}

std::string MakeMessageId(const TMailDate& date, uint32_t seed, const std::string& from) {
  size_t at = from.rfind('@');
  std::string domain = at == std::string::npos ? "" : from.substr(at + 1);
  // An address in angle brackets leaves its '>' behind the domain.
  if (!domain.empty() && domain.back() == '>') domain.pop_back();
  bool usable = !domain.empty() && domain.front() != '.' && domain.back() != '.' &&
                domain.find("..") == std::string::npos;
  // One unsuitable character rejects the whole domain, and the reserved .invalid name is used
  // instead.
  for (unsigned char c : domain) usable = usable && DomainChar(c);
  char left[64];
  // Date and seed are all that vary for one domain: two messages with the same second and seed get
  // the same id.
  std::snprintf(left, sizeof left, "%04d%02d%02d%02d%02d%02d.%08X", date.year, date.month,
                date.day, date.hour, date.minute, date.second, unsigned(seed));
  return std::string("<") + left + "@" + (usable ? domain : "tarnex.invalid") + ">";
}

TMailResult ComposeMessage(const TMailMessage& m, const TMailDate& date, uint32_t boundary_seed,
                           std::string* out) {
  // The label is ours, but it goes into two headers: only a plain token is used.
  bool token = !m.charset.empty();
  for (unsigned char c : m.charset) token = token && (DomainChar(c) || c == '_') && c != '.';
  // Only the label falls back; the body bytes are not converted.
  const std::string charset = token ? m.charset : "windows-1252";
  struct Header {
    const char* name;
    const std::string& value;
  };
  const Header headers[] = {{"From", m.from},
                            {"Reply-To", m.reply_to},
                            {"Sender", m.sender},
                            {"To", m.to},
                            {"Subject", m.subject}};
  // A line break inside a value would end the header and let the rest pass as further headers, so
  // the message is refused, with the header's name, before any attachment is read.
  for (const Header& h : headers)
    if (HasLineBreak(h.value)) return {TMailStatus::kHeaderBreak, h.name};

  // Splitting comes before the 7-bit test so that lengths are measured on real lines and no stray
  // CR or LF reaches the body.
  std::vector<std::string> lines = SplitLines(m.lines);
  bool plain = IsPlain7Bit(lines);
  std::string body_text;
  if (plain) {
    for (const std::string& l : lines) body_text += l + kCrLf;
  } else {
    body_text = QuotedPrintable(lines);
  }
  std::string text_headers = std::string("Content-Type: text/plain; charset=") + charset + kCrLf +
                             "Content-Transfer-Encoding: " + (plain ? "7bit" : "quoted-printable") +
                             kCrLf;

  std::string msg;
  msg += "From: " + m.from + kCrLf;
  if (!m.reply_to.empty()) msg += "Reply-To: " + m.reply_to + kCrLf;
  if (!m.sender.empty()) msg += "Sender: " + m.sender + kCrLf;
  msg += "To: " + m.to + kCrLf;
  msg += "Subject: " + EncodeHeaderValue(m.subject, charset.c_str()) + kCrLf;
  msg += "Date: " + FormatMailDate(date) + kCrLf;
  msg += "Message-ID: " + MakeMessageId(date, boundary_seed, m.from) + kCrLf;
  msg += std::string("MIME-Version: 1.0") + kCrLf;

  if (m.attachments.empty()) {
    // The extra line break is the blank line that ends the headers.
    msg += text_headers + kCrLf + body_text;
    *out = msg;
    return {};
  }

  std::vector<std::string> parts;
  for (const std::string& path : m.attachments) {
    std::string data;
    // One unreadable attachment fails the whole message; out is written only on success, so the
    // caller's string keeps its old content.
    if (!platform::ReadWholeFile(path, &data)) return {TMailStatus::kAttachmentUnreadable, path};
    std::string name = QuotedParameter(FileName(path));
    const std::string lower = platform::AsciiLower(name);
    // The length test leaves a file named just ".zip" as octet-stream; the lower-cased copy makes
    // "A.ZIP" count as zip.
    bool zip = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".zip") == 0;
    parts.push_back(std::string("Content-Type: ") +
                    (zip ? "application/zip" : "application/octet-stream") + "; name=\"" + name +
                    "\"" + kCrLf + "Content-Transfer-Encoding: base64" + kCrLf +
                    "Content-Disposition: attachment; filename=\"" + name + "\"" + kCrLf + kCrLf +
                    Base64Lines(data));
  }
  // Base64 never holds "=_", so only the body can collide with the boundary.
  std::string boundary;
  // Only a 7bit body can hold "=_", since quoted-printable writes '=' as "=3D". On a collision the
  // seed moves on, wrapping at 32 bits; this multiplier and increment pass through all 2^32 values
  // before repeating.
  for (uint32_t seed = boundary_seed;; seed = seed * 2654435761u + 1) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "=_Part_%08X_Tarnex", unsigned(seed));
    boundary = buf;
    if (body_text.find(boundary) == std::string::npos) break;
  }
  msg += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCrLf + kCrLf;
  msg += std::string("This is a multi-part message in MIME format.") + kCrLf + kCrLf;
  // The line break after the body belongs to the next delimiter in MIME, so the text keeps its own
  // final break.
  msg += "--" + boundary + kCrLf + text_headers + kCrLf + body_text + kCrLf;
  for (const std::string& p : parts) msg += "--" + boundary + kCrLf + p + kCrLf;
  msg += "--" + boundary + "--" + kCrLf;
  *out = msg;
  return {};
}

std::string DotStuffForData(const std::string& message) {
  std::string out;
  out.reserve(message.size() + message.size() / 64 + 8);
  bool line_start = true;
  for (size_t i = 0; i < message.size(); ++i) {
    char c = message[i];
    // The receiver strips one leading dot from each line, so a line ".a" is sent as "..a"; an
    // undoubled lone dot would end the mail early.
    if (line_start && c == '.') out += '.';
    line_start = false;
    if (c == '\r' || c == '\n') {
      // Bare CR and bare LF also become CR LF and start a new line, so a dot after either is
      // doubled as well.
      if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      out += kCrLf;
      line_start = true;
    } else {
      out += c;
    }
  }
  // The end mark must stand on its own line. An empty message still counts as a line start and
  // gives just the mark.
  if (!line_start) out += kCrLf;
  out += ".\r\n";
  return out;
}

}  // namespace support
