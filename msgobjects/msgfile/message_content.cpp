/*
 * Turns a tree of named values into a message and supplies the rules that date, sort and age it.
 * ReadMessageContent pulls strings from a ValueSource, header fields by dotted name and content
 * items by number, and passes them through the parsers for numbers, stamps and priorities, so
 * missing or malformed text becomes a default instead of an error. The expiration stamp becomes a
 * day number, which AlertFlags later compares with today's. TreeSource builds its item index once,
 * on the first item lookup, and keeps pointers into the tree.
 */
#include "message_content.h"

#include <cstdio>
#include <cstring>

namespace zlmsg {

uint32_t DayNumber(int day, int month, int year) {
  if (year <= 99) year += 1900;
  if (day < 1 || month < 1 || month > 12) return 0;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  int length = (month == 2 && leap) ? 29 : kDays[month - 1];
  // Day 0 was turned away above, so the all-zero stamp of a missing date also yields 0, which
  // AlertFlags takes as no expiration.
  if (day > length) return 0;
  // Tantzen's algorithm 199, in unsigned arithmetic as the day number is unsigned.
  uint32_t y = uint32_t(year) - (month < 3 ? 1 : 0);
  // The year is counted from March, which puts the leap day last: January and February become
  // months 10 and 11 of the year before. 1 January 2000 gives y = 1999, m = 10 and the result
  // 2451545.
  uint32_t m = month > 2 ? uint32_t(month - 3) : uint32_t(month + 9);
  uint32_t c = y / 100, ya = y % 100;
  uint32_t j = (146097 * c) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + uint32_t(day) + 1721119;
  // Back to a date: a year the arithmetic could not carry does not come back.
  uint32_t k = j - 1721119;
  uint32_t yy = (4 * k - 1) / 146097;
  k = 4 * k - 1 - 146097 * yy;
  uint32_t d = k / 4;
  k = (4 * d + 3) / 1461;
  d = 4 * d + 3 - 1461 * k;
  d = (d + 4) / 4;
  uint32_t mm = (5 * d - 3) / 153;
  yy = 100 * yy + k;
  // Undoes the March-based count, as months 10 and 11 belong to the next calendar year.
  if (mm >= 10) ++yy;
  return yy == uint32_t(year) ? j : 0;
}

namespace {
// Fields need no separators, since each stops at its width: "20240315" gives 2024, 3, 15. Any
// other character ends the scan, so "2024-03-15" yields the year alone.
Stamp ParseStampOf(const char* text, size_t size) {
  Stamp s;
  uint16_t* fields[7] = {&s.year, &s.month, &s.day, &s.hour, &s.minute, &s.second, &s.milliseconds};
  const int widths[7] = {4, 2, 2, 2, 2, 2, 3};
  size_t p = 0;
  for (int f = 0; f < 7; ++f) {
    // Like scanf's %Nhu: white space skipped, then up to N digits.
    while (p < size && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n' ||
                        text[p] == '\v' || text[p] == '\f'))
      ++p;
    int n = 0;
    unsigned v = 0;
    while (n < widths[f] && p < size && text[p] >= '0' && text[p] <= '9') {
      v = v * 10 + unsigned(text[p] - '0');
      ++p;
      ++n;
    }
    if (n == 0) break;
    *fields[f] = uint16_t(v);
  }
  return s;
}
}  // namespace

Stamp ParseStamp(const std::string& text) { return ParseStampOf(text.data(), text.size()); }

namespace {
// A colon also ends the directory part, so "C:name.ext" has the base name "name.ext".
size_t BaseStart(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? 0 : slash + 1;
}

bool EqualNoCase(const std::string& a, const char* b) {
  return NamesEqual(a, std::string(b));
}
}  // namespace

std::string ExtensionOf(const std::string& path) {
  size_t base = BaseStart(path);
  size_t dot = path.find_last_of('.');
  // A dot before the base name belongs to a directory, as in "a.b\c", and is no extension.
  if (dot == std::string::npos || dot < base) return {};
  return path.substr(dot);
}

Stamp StampOfFileName(const std::string& path) {
  size_t base = BaseStart(path);
  size_t dot = path.find_last_of('.');
  size_t end = dot == std::string::npos || dot < base ? path.size() : dot;
  return ParseStampOf(path.data() + base, end - base);
}

MessageKind KindOfPath(const std::string& path) {
  std::string ext = ExtensionOf(path);
  if (EqualNoCase(ext, ".ZLTIP")) return MessageKind::kTips;
  if (EqualNoCase(ext, ".ZLPRD")) return MessageKind::kSupport;
  if (EqualNoCase(ext, ".ZLUPG")) return MessageKind::kUpgrade;
  if (EqualNoCase(ext, ".ZLUPD")) return MessageKind::kUpdate;
  return MessageKind::kOther;
}

const char* KindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::kTips: return "tips and tricks";
    case MessageKind::kSupport: return "service and support";
    case MessageKind::kUpgrade: return "product upgrade";
    case MessageKind::kUpdate: return "product update";
    case MessageKind::kOther: break;
  }
  return "message";
}

// Text after the digits is ignored, so "12 days" gives 12.
int32_t ParseDecimal(const std::string& text) {
  size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
  int64_t v = 0;
  for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
    v = v * 10 + (text[p] - '0');
    // Stopping here keeps v far from 64-bit overflow however many digits follow. The bound is one
    // above INT32_MAX so that "-2147483648" is still read exactly.
    if (v > int64_t(INT32_MAX) + 1) break;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

int PriorityOfCode(const std::string& code) {
  if (EqualNoCase(code, "HIG")) return PRIORITY_HIGH;
  if (EqualNoCase(code, "LOW")) return PRIORITY_LOW;
  return PRIORITY_NORMAL;
}

std::string TreeSource::GetString(const std::string& name) {
  const TreeValue* v = FindDotted(root_, name);
  return v ? ValueText(*v) : std::string();
}

bool TreeSource::Exists(const std::string& name) { return FindDotted(root_, name) != nullptr; }

namespace {
std::string ItemName(long n, const char* field) {
  return "CONTLIST.CONTENT." + std::to_string(n) + "." + field;
}
}  // namespace

std::string ValueSource::GetItemString(long n, const char* field) {
  return GetString(ItemName(n, field));
}

bool ValueSource::ItemExists(long n, const char* field) {
  return Exists(ItemName(n, field));
}

// The index holds pointers into the tree and is never rebuilt, so the tree must outlive this
// source and keep its items unchanged after the first call. Items are found by plain decimal name:
// one called "01" is not item 1.
const TreeKey* TreeSource::Item(long n) {
  if (!indexed_) {
    indexed_ = true;
    const TreeKey* list = root_.FindSubkey("CONTLIST");
    const TreeKey* content = list ? list->FindSubkey("CONTENT") : nullptr;
    if (content) {
      items_.reserve(content->subkeys.size());
      // The first of two names that differ in case only is the one a lookup by name finds.
      for (const auto& s : content->subkeys) items_.emplace(AsciiLower(s.name), &s.key);
    }
  }
  auto it = items_.find(std::to_string(n));
  return it == items_.end() ? nullptr : it->second;
}

std::string TreeSource::GetItemString(long n, const char* field) {
  const TreeKey* item = Item(n);
  const TreeValue* v = item ? FindDotted(*item, field) : nullptr;
  return v ? ValueText(*v) : std::string();
}

bool TreeSource::ItemExists(long n, const char* field) {
  const TreeKey* item = Item(n);
  return item && FindDotted(*item, field) != nullptr;
}

size_t MessageContent::LinkCount() const {
  size_t n = 0;
  for (const auto& l : links) n += l != nullptr;
  return n;
}

void InsertLink(std::vector<std::unique_ptr<MsgLink>>& links, int32_t sequence,
                std::unique_ptr<MsgLink> link) {
  // Negative or huge sequences would index outside the array or grow it without bound.
  size_t s = sequence < 0 ? 0 : size_t(sequence > kMaxLinkSequence ? kMaxLinkSequence : sequence);
  // Grows in steps of five to more than s slots, the new ones null: s = 7 on an empty array gives
  // 10. The insert then shifts slot s and those after it up by one, so a link with a repeated
  // sequence lands before the earlier one and replaces nothing.
  if (links.size() < s) links.resize((s + 5) / 5 * 5);
  links.insert(links.begin() + std::ptrdiff_t(s), std::move(link));
}

// Links are added to those already in `out`, and the body stays as it was when no item supplies
// one, so pass a fresh MessageContent.
void ReadMessageContent(ValueSource& src, MessageContent& out) {
  out.id = ParseDecimal(src.GetString("MSGHEADER.MSGID"));
  out.subject = src.GetString("MSGHEADER.SUBJECT");
  out.priority = PriorityOfCode(src.GetString("MSGHEADER.MSGPRI"));
  out.alert_before = ParseDecimal(src.GetString("MSGHEADER.ALERTBEFORE"));
  out.delete_after = ParseDecimal(src.GetString("MSGHEADER.DELETEAFTER"));
  Stamp e = ParseStamp(src.GetString("MSGHEADER.EXPIRATIONDATE"));
  out.expiration = DayNumber(e.day, e.month, e.year);
  for (long n = 1;; ++n) {
    // Items must be numbered from 1 without gaps, as the first number lacking a CONTNAME ends the
    // list.
    if (!src.ItemExists(n, "CONTNAME")) break;
    std::string usage = src.GetItemString(n, "CONTUSAGE");
    if (EqualNoCase(usage, "MESSAGE BODY")) {
      // With several body items the last one wins.
      out.body = src.GetItemString(n, "TEXT");
    } else if (EqualNoCase(usage, "FOOTER URL")) {
      int32_t s = ParseDecimal(src.GetItemString(n, "SEQUENCE"));
      auto link = std::make_unique<MsgLink>();
      link->url = src.GetItemString(n, "EXTINFOOBJ.URL");
      link->title = src.GetItemString(n, "DISPLAYTITLE");
      if (!link->url.empty() && !link->title.empty()) InsertLink(out.links, s, std::move(link));
    }
  }
}

uint32_t AlertFlags(uint32_t expiration, int32_t alert_before, int32_t delete_after,
                    uint32_t today) {
  if (expiration == 0) return 0;
  uint32_t flags = 0;
  // With expiration 2460400, alert_before 7 and delete_after 30, the alert starts on day 2460393
  // and deletion on 2460430. A negative count wraps in unsigned arithmetic and so moves the day
  // the other way.
  if (today >= expiration - uint32_t(alert_before)) flags |= ALERT_DUE;
  if (today >= expiration + uint32_t(delete_after)) flags |= DELETE_DUE;
  return flags;
}

int CompareSubjects(const std::string& mine, const std::string& other,
                    int (*icmp)(const char*, const char*)) {
  // An empty subject sorts first and two empty ones are equal; icmp sees only non-empty strings.
  if (mine.empty() || other.empty()) return int(!mine.empty()) - int(!other.empty());
  return icmp(mine.c_str(), other.c_str());
}

int ComparePriorities(int mine, int other) {
  if (mine == other) return 0;
  return other < mine ? -1 : 1;
}

int CompareStamps(const Stamp& mine, const Stamp& other) {
  // The operands are swapped on purpose: a holds the other stamp, so a smaller a means `mine` is
  // newer and sorts first.
  const uint16_t a[7] = {other.year, other.month, other.day, other.hour,
                         other.minute, other.second, other.milliseconds};
  const uint16_t b[7] = {mine.year, mine.month, mine.day, mine.hour,
                         mine.minute, mine.second, mine.milliseconds};
  for (int i = 0; i < 7; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

}  // namespace zlmsg
