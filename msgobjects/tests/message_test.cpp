// The message schema, day numbers, alert state, ordering and the server frame's portable rules.
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "gtest/gtest.h"
#include "message_content.h"
#include "message_text.h"
#include "link_rules.h"
#include "server_rules.h"

using namespace zlmsg;

namespace {

MessageContent ReadTree(const TreeKey& tree) {
  MessageContent m;
  TreeSource src(tree);
  ReadMessageContent(src, m);
  return m;
}

// Writes one link item with all its fields. n is its place in the content list and seq the order
// it asks for; n must follow on from the items before it, as reading stops at a gap.
void AddLink(TreeKey& t, int n, const char* seq, const char* url, const char* title) {
  std::string p = "CONTLIST.CONTENT." + std::to_string(n) + ".";
  SetDottedString(t, p + "CONTNAME", "link");
  SetDottedString(t, p + "CONTUSAGE", "Footer URL");
  SetDottedString(t, p + "SEQUENCE", seq);
  SetDottedString(t, p + "EXTINFOOBJ.URL", url);
  SetDottedString(t, p + "DISPLAYTITLE", title);
}

// Empty slots in links are null and skipped, so the result shows the order alone, not the
// positions.
std::vector<std::string> LinkTitles(const MessageContent& m) {
  std::vector<std::string> out;
  for (const auto& l : m.links)
    if (l) out.push_back(l->title);
  return out;
}

int AsciiIcmp(const char* a, const char* b) { return strcasecmp(a, b); }

}  // namespace

// The numbers are Julian day numbers, and 0 stands for a date that does not exist. Years 0 and 99
// count from 1900, so year 99 gives the same 2451544 as 1999. 29 February is good in 2000 and 2004
// but not in 1900, which is divisible by 100 and not by 400.
TEST(DayNumber, GregorianDatesAndInvalidOnes) {
  struct Case {
    int day, month, year;
    uint32_t want;
  } cases[] = {
      {1, 1, 2000, 2451545},  {31, 12, 1999, 2451544}, {29, 2, 2000, 2451604},
      {1, 3, 2000, 2451605},  {15, 10, 1582, 2299161}, {31, 12, 99, 2451544},
      {1, 1, 0, 2415021},     {30, 6, 2000, 2451726},  {31, 12, 9999, 5373484},
      {29, 2, 1900, 0},       {29, 2, 2001, 0},        {29, 2, 2004, 2453065},
      {31, 4, 2000, 0},       {0, 1, 2000, 0},         {1, 0, 2000, 0},
      {1, 13, 2000, 0},       {32, 1, 2000, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.want) << c.year << "-" << c.month << "-" << c.day;
}

// With 5 days before and 10 after an expiration on 30 June (2451726), the alert starts on 25 June
// (2451721) and deletion falls due on 10 July (2451736). The cases stand on both sides of each
// edge, and the alert flag stays set when the delete flag joins it.
TEST(AlertState, ExpirationWithAlertAndDeleteDays) {
  uint32_t exp = DayNumber(30, 6, 2000);
  struct Case {
    int day, month;
    uint32_t want;
  } cases[] = {
      {24, 6, 0}, {25, 6, ALERT_DUE}, {30, 6, ALERT_DUE},
      {9, 7, ALERT_DUE}, {10, 7, ALERT_DUE | DELETE_DUE}, {1, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AlertFlags(exp, 5, 10, DayNumber(c.day, c.month, 2000)), c.want)
        << c.month << "-" << c.day;
  EXPECT_EQ(AlertFlags(0, 5, 10, DayNumber(1, 1, 2030)), 0u);  // no expiration
  // Expiration day itself with no days either side: both due on the day.
  EXPECT_EQ(AlertFlags(exp, 0, 0, exp), ALERT_DUE | DELETE_DUE);
  EXPECT_EQ(AlertFlags(exp, 0, 0, exp - 1), 0u);
}

// The priority text must match whole: "hig" sets one, while "high" and "LOW " with its blank fall
// back to normal. The expiry is read from its first eight digits: "00991231" has year 99 and lands
// in 1999, "20010229" names no real day and "2000" is too short, so both give 0.
TEST(MessageSchema, HeaderFieldsAndExpiration) {
  struct Case {
    const char* pri;
    const char* expiry;
    int want_pri;
    uint32_t want_exp;
  } cases[] = {
      {"high", "20000630000000000", PRIORITY_NORMAL, DayNumber(30, 6, 2000)},
      {"hig", "00991231", PRIORITY_HIGH, DayNumber(31, 12, 1999)},
      {"Low", "20010229000000000", PRIORITY_LOW, 0},
      {"", "", PRIORITY_NORMAL, 0},
      {"LOW ", "2000", PRIORITY_NORMAL, 0},
  };
  for (const auto& c : cases) {
    TreeKey t;
    SetDottedString(t, "MSGHEADER.MSGID", "-42x");
    SetDottedString(t, "MSGHEADER.SUBJECT", "S");
    SetDottedString(t, "MSGHEADER.MSGPRI", c.pri);
    SetDottedString(t, "MSGHEADER.ALERTBEFORE", "5");
    SetDottedString(t, "MSGHEADER.EXPIRATIONDATE", c.expiry);
    MessageContent m = ReadTree(t);
    EXPECT_EQ(m.id, -42);
    EXPECT_EQ(m.priority, c.want_pri) << c.pri;
    EXPECT_EQ(m.expiration, c.want_exp) << c.expiry;
    EXPECT_EQ(m.alert_before, 5);
    EXPECT_EQ(m.delete_after, 0);
  }
  EXPECT_EQ(ParseDecimal("99999999999"), INT32_MAX);
  EXPECT_EQ(ParseDecimal("abc"), 0);
}

// Items are read from 1 upwards and a missing number ends the list, so item 3 stays unread until
// item 2 exists. The usage text matches in either case.
TEST(MessageSchema, ContentItemsStopAtTheFirstGap) {
  TreeKey t;
  SetDottedString(t, "CONTLIST.CONTENT.1.CONTNAME", "x");
  SetDottedString(t, "CONTLIST.CONTENT.1.CONTUSAGE", "message body");
  SetDottedString(t, "CONTLIST.CONTENT.1.TEXT", "first body");
  SetDottedString(t, "CONTLIST.CONTENT.3.CONTNAME", "x");
  SetDottedString(t, "CONTLIST.CONTENT.3.CONTUSAGE", "MESSAGE BODY");
  SetDottedString(t, "CONTLIST.CONTENT.3.TEXT", "third body");
  EXPECT_EQ(ReadTree(t).body, "first body");
  // With the gap filled, the last body read wins; an item without usage is passed over.
  SetDottedString(t, "CONTLIST.CONTENT.2.CONTNAME", "x");
  EXPECT_EQ(ReadTree(t).body, "third body");
  EXPECT_TRUE(ReadTree(t).subject.empty());
}

// The items carry sequences 2, 1 and 7, and the titles must come out as 1, 2, 7. Item 4 has no
// address and item 5 no title, so neither becomes a link.
TEST(MessageSchema, LinksOrderedBySequenceAndIncompleteOnesDropped) {
  TreeKey t;
  AddLink(t, 1, "2", "http://b/", "two");
  AddLink(t, 2, "1", "http://a/", "one");
  AddLink(t, 3, "7", "http://g/", "seven");
  AddLink(t, 4, "3", "", "no url");
  AddLink(t, 5, "4", "http://x/", "");
  MessageContent m = ReadTree(t);
  EXPECT_EQ(LinkTitles(m), (std::vector<std::string>{"one", "two", "seven"}));
  EXPECT_EQ(m.LinkCount(), 3u);
  EXPECT_EQ(m.links.size(), 8u);  // grown to 5, three inserted
  // An ASSERT, because the next line reads through the pointer and a null slot would crash the
  // run.
  ASSERT_NE(m.links[1], nullptr);
  EXPECT_EQ(m.links[1]->url, "http://a/");
  // Hostile sequences stay inside the array and do not grow it without bound.
  TreeKey h;
  AddLink(h, 1, "-5", "u1", "negative");
  AddLink(h, 2, "2000000000", "u2", "huge");
  MessageContent hm = ReadTree(h);
  EXPECT_EQ(LinkTitles(hm), (std::vector<std::string>{"negative", "huge"}));
  // A sequence of 2000000000 taken as an index would ask for that many slots, so the size is held
  // near kMaxLinkSequence.
  EXPECT_LE(hm.links.size(), size_t(kMaxLinkSequence) + 6);
}

// The name is read from the left as year, month, day, hour, minute, second and three digits of
// milliseconds. Fields the name is too short for are 0, and so are all of them when it starts with
// a letter. Both slashes end the directory part, so the dot in a.b\20001231 starts no extension.
TEST(MessageFile, NameGivesStampAndKind) {
  struct Case {
    const char* path;
    Stamp want;
    MessageKind kind;
  } cases[] = {
      {"C:\\msgs\\20001231235959123.ZLTIP", {2000, 12, 31, 23, 59, 59, 123}, MessageKind::kTips},
      {"dir/20010102030405006.zlprd", {2001, 1, 2, 3, 4, 5, 6}, MessageKind::kSupport},
      {"2002.ZLUPG", {2002, 0, 0, 0, 0, 0, 0}, MessageKind::kUpgrade},
      {"x2002.ZlUpD", {}, MessageKind::kUpdate},
      {"20001231235959123.ZLXYZ", {2000, 12, 31, 23, 59, 59, 123}, MessageKind::kOther},
      {"a.b\\20001231", {2000, 12, 31, 0, 0, 0, 0}, MessageKind::kOther},
  };
  for (const auto& c : cases) {
    Stamp s = StampOfFileName(c.path);
    EXPECT_EQ(std::vector<int>({s.year, s.month, s.day, s.hour, s.minute, s.second, s.milliseconds}),
              std::vector<int>({c.want.year, c.want.month, c.want.day, c.want.hour, c.want.minute,
                                c.want.second, c.want.milliseconds}))
        << c.path;
    EXPECT_EQ(KindOfPath(c.path), c.kind) << c.path;
  }
}

// Subjects sort upwards with an empty one first, priorities and stamps downwards. The two stamps
// differ by one millisecond, so the last field must count too.
TEST(Compare, SubjectsPrioritiesAndDates) {
  struct SubjectCase {
    const char* mine;
    const char* other;
    int sign;
  } subjects[] = {
      {"", "", 0}, {"", "a", -1}, {"a", "", 1}, {"apple", "Banana", -1}, {"PEAR", "pear", 0},
  };
  for (const auto& c : subjects) {
    // Only the sign is compared, since strcasecmp fixes no size for its result.
    int r = CompareSubjects(c.mine, c.other, AsciiIcmp);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.mine << " vs " << c.other;
  }
  EXPECT_EQ(ComparePriorities(PRIORITY_HIGH, PRIORITY_LOW), -1);  // other lower: mine first
  EXPECT_EQ(ComparePriorities(PRIORITY_LOW, PRIORITY_HIGH), 1);
  EXPECT_EQ(ComparePriorities(PRIORITY_NORMAL, PRIORITY_NORMAL), 0);
  Stamp older{2000, 1, 1, 0, 0, 0, 0}, newer{2000, 1, 1, 0, 0, 0, 1};
  EXPECT_EQ(CompareStamps(newer, older), -1);  // other earlier: the newer one sorts first
  EXPECT_EQ(CompareStamps(older, newer), 1);
  EXPECT_EQ(CompareStamps(older, older), 0);
}

// Parts compare as numbers, not text: 1.2 is older than 1.10 because 2 is below 10. An equal
// version may register again. A part that only one side has does not block, so 1.0 may register
// over 1.0.5.
TEST(ServerRules, VersionComparisonForRegistration) {
  struct Case {
    const char* mine;
    const char* registered;
    bool may;
  } cases[] = {
      {"1.0.0.691", "1.0.0.700", false}, {"1.0.0.691", "1.0.0.600", true},
      {"1.0.0.691", "1.0.0.691", true},  {"1.0.0.691", "", true},
      {"1.0.0.691", "1.0", true},        {"1.0", "1.0.5", true},
      {"1.2", "1.10", false},            {"2.0.0.0", "1.9.9.9", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MayRegisterOver(c.mine, c.registered), c.may) << c.mine << " over " << c.registered;
}

TEST(ServerRules, ResourceLibraryChoice) {
  std::vector<std::string> present;
  // Takes the place of the disk. It captures present by reference, so the file added below is seen
  // by the later calls.
  auto exists = [&](const std::string& p) {
    for (const auto& f : present)
      if (f == p) return true;
    return false;
  };
  // ZLRESEN.DLL is returned although present is empty, so the fallback does not depend on exists.
  EXPECT_EQ(ResourceLibraryPath("C:\\A\\", "DEU", exists), "C:\\A\\ZLRESEN.DLL");
  present.push_back("C:\\A\\ZLRESDE.DLL");
  EXPECT_EQ(ResourceLibraryPath("C:\\A\\", "deu", exists), "C:\\A\\ZLRESDE.DLL");
  EXPECT_EQ(ResourceLibraryPath("C:\\A\\", "", exists), "");
}

// The first break of a run turns into a blank and each further one into a mark, written as two
// line ends. In "one\r\n\r\ntwo" the first LF adds nothing, while the second CR and the LF after
// it give one mark each. A blank at which a line wraps is dropped.
TEST(ReflowText, BreaksParagraphsAndWraps) {
  const std::string a70(70, 'a');
  struct Case {
    const char* what;
    std::string text;
    size_t width;
    std::string want;
  } cases[] = {
      {"single break joins", "one\r\ntwo", 65, "one two\r\n"},
      {"two LFs make a paragraph", "one\n\ntwo", 65, "one \r\n\r\ntwo\r\n"},
      {"CR LF CR LF gives two marks", "one\r\n\r\ntwo", 65, "one \r\n\r\n\r\n\r\ntwo\r\n"},
      {"long word is cut", a70, 65, std::string(65, 'a') + "\r\n" + std::string(5, 'a') + "\r\n"},
      {"tab is a space", "\t", 65, " \r\n"},
      {"empty", "", 65, ""},
      {"wrap at the last space", "aaa bbb ccc", 5, "aaa\r\nbbb\r\nccc\r\n"},
      {"space after a break is kept once", "a \r\nb", 65, "a b\r\n"},
      {"exactly the width", "abcde", 5, "abcde\r\n"},
      {"lone CR", "x\ry", 65, "x y\r\n"},
      {"three LFs", "x\n\n\ny", 65, "x \r\n\r\n\r\n\r\ny\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReflowText(c.text, c.width), c.want) << c.what;
}

// The wrap as first written (a search to the end of the text for every line, and back to its
// start on a line without a blank): slow, but its output is the one to keep.
std::string ReflowReference(const std::string& text, size_t width) {
  // Remembers what the last character did, to tell a run of breaks from a single one. The text is
  // first normalised into norm, then cut into lines from p onwards.
  enum class Last { kNone, kSpace, kCr, kLf, kMark, kOther };
  // Cannot be mistaken for text: every LF of the input is replaced or dropped before it reaches
  // norm.
  const char kMark = '\n';
  std::string norm;
  Last last = Last::kNone;
  for (char c : text) {
    if (c == '\t') {
      norm += ' ';
      last = Last::kSpace;
    } else if (c == '\r') {
      if (last == Last::kCr || last == Last::kMark) {
        norm += kMark;
        last = Last::kMark;
      } else if (last != Last::kSpace) {
        norm += ' ';
        last = Last::kCr;
      }
    } else if (c == '\n') {
      // last stays kCr, so a CR after this CR LF still counts as the second break. Further LFs are
      // swallowed too: CR LF LF is a single break.
      if (last == Last::kCr) continue;
      if (last == Last::kLf || last == Last::kMark) {
        norm += kMark;
        last = Last::kMark;
      } else if (last != Last::kSpace) {
        norm += ' ';
        last = Last::kLf;
      }
    } else {
      norm += c;
      last = c == ' ' ? Last::kSpace : Last::kOther;
    }
  }
  std::string out;
  // With width 0 the window would be empty and p could stay where it is, so the loop would not
  // end.
  if (width == 0) width = 1;
  size_t p = 0;
  while (p < norm.size()) {
    size_t window = norm.size() - p < width ? norm.size() - p : width;
    size_t mark = norm.find(kMark, p);
    if (mark != std::string::npos && mark < p + window) {
      out.append(norm, p, mark - p);
      out += "\r\n\r\n";
      p = mark + 1;
    } else if (p + window == norm.size()) {
      out.append(norm, p, window);
      out += "\r\n";
      p = norm.size();
    } else {
      size_t space = norm.rfind(' ', p + window - 1);
      // rfind searches back to the start of norm; a blank before p belongs to a line already
      // written and must not be used.
      if (space != std::string::npos && space >= p) {
        out.append(norm, p, space - p);
        p = space + 1;
      } else {
        out.append(norm, p, window);
        p += window;
      }
      out += "\r\n";
    }
  }
  return out;
}

TEST(ReflowText, SameOutputAsTheFirstWrapOnManyTexts) {
  // Texts of letters, blanks, tabs and line breaks in every mix, long words and long runs of
  // breaks among them, wrapped at widths around the ones that matter.
  uint32_t seed = 12345;
  // The fixed seed gives the same texts on every run. The shift drops the low bits, which repeat
  // quickly in a generator of this kind. Returns 0 to n - 1; n must not be 0.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  const char kAlphabets[][8] = {"a \r\n\t", "ab ", "a\r\n", "abcdefg", "a b\r\n\r\n"};
  int compared = 0;
  for (const char* alphabet : kAlphabets) {
    size_t letters = std::strlen(alphabet);
    for (int round = 0; round < 400; ++round) {
      std::string text;
      size_t length = next(400);
      while (text.size() < length) {
        char c = alphabet[next(uint32_t(letters))];
        // Runs: a character repeated, so that words longer than a line and runs of breaks occur.
        text.append(next(5) == 0 ? next(90) + 1 : 1, c);
      }
      for (size_t width :
           {size_t(0), size_t(1), size_t(2), size_t(7), size_t(64), size_t(65), size_t(66)}) {
        ASSERT_EQ(ReflowText(text, width), ReflowReference(text, width))
            << "width " << width << ", text of " << text.size() << " bytes";
        ++compared;
      }
    }
  }
  // 14000 comparisons; a loop that ran empty would otherwise pass unnoticed.
  EXPECT_EQ(compared, 5 * 400 * 7);
}

// Items 2 and 3 ask for places 5 and 1, so First is written before Second. The break inside the
// body becomes a blank in the reflow.
TEST(MessageText, SubjectBodyAndLinksInOrder) {
  TreeKey t;
  SetDottedString(t, "MSGHEADER.SUBJECT", "Subject");
  MessageContent empty = ReadTree(t);
  EXPECT_EQ(MessageAsText(empty), "Subject\r\n\r\n") << "no body, no links: subject and a blank line";
  SetDottedString(t, "CONTLIST.CONTENT.1.CONTNAME", "b");
  SetDottedString(t, "CONTLIST.CONTENT.1.CONTUSAGE", "MESSAGE BODY");
  SetDottedString(t, "CONTLIST.CONTENT.1.TEXT", "Body\r\nline");
  AddLink(t, 2, "5", "http://b/", "Second");
  AddLink(t, 3, "1", "http://a/", "First");
  EXPECT_EQ(MessageAsText(ReadTree(t)),
            "Subject\r\n\r\nBody line\r\n"
            "\r\n\r\nFirst\r\n\r\nhttp://a/\r\n"
            "\r\n\r\nSecond\r\n\r\nhttp://b/\r\n");
}

TEST(LinkRules, WhatALinkMayStart) {
  // The .exe ending is found in either case and with a folder or arguments around it. ClassifyLink
  // is stricter and refuses setup.exe with a folder.
  EXPECT_TRUE(IsProgramLink("setup.exe"));
  EXPECT_TRUE(IsProgramLink("C:\\Tools\\Setup.ExE /x"));
  EXPECT_FALSE(IsProgramLink("readme.txt"));
  struct Web {
    const char* url;
    bool web;
  } webs[] = {{"http://a/", true}, {"HTTPS://a", true}, {"ftp://a", true}, {"http://", false},
              {"file://c/x", false}, {"C:\\x.htm", false}, {"javascript:alert(1)", false}};
  for (const auto& w : webs) EXPECT_EQ(IsWebAddress(w.url), w.web) << w.url;
  EXPECT_EQ(EscapeWebAddress("http://a/b c?x=\"1\"&y=<2>"), "http://a/b%20c?x=%221%22&y=%3C2%3E");
  EXPECT_EQ(EscapeWebAddress("http://a/\r\n\x01\xE9"), "http://a/%0D%0A%01%E9");
  // A name without an extension counts as code, even when its folder has a dot. Dots and blanks at
  // the end are ignored, so "x.vbs. . " is judged as x.vbs.
  struct Doc {
    const char* path;
    bool code;
  } docs[] = {{"C:\\docs\\readme.txt", false}, {"manual.PDF", false}, {"page.htm", false},
              {"x.exe", true},  {"x.BAT", true}, {"x.lnk", true}, {"x.vbs. . ", true},
              {"x.hta", true},  {"noext", true}, {"dir.d\\noext", true}, {"x.", true}};
  for (const auto& d : docs) EXPECT_EQ(RunsCode(d.path), d.code) << d.path;
}

TEST(LinkRules, ALinkIsJudgedOnWhatWillBeOpened) {
  const LinkKind refused = LinkKind::kRefused, web = LinkKind::kWeb, mail = LinkKind::kMail,
                 program = LinkKind::kProgram, doc = LinkKind::kDocument;
  struct Case {
    const char* url;
    LinkKind kind;
    const char* target;
  } cases[] = {
      // What the shell would run after dropping quotes, blanks and dots or decoding an address.
      {"C:\\docs\\evil.bat", refused, ""},
      {"\"C:\\docs\\evil.bat\"", refused, ""},
      {"C:\\docs\\evil.bat\"", refused, ""},
      {"  \"C:\\docs\\evil.bat\" . ", refused, ""},
      {"C:\\docs\\evil.bat\" x", refused, ""},
      {"file:///C:/docs/evil.txt%2Ebat", refused, ""},
      {"file:///C:/docs/evil.bat%22", refused, ""},
      {"FILE://localhost/C|/docs/evil.cmd", refused, ""},
      {"file:///C:/docs/a%00.txt", refused, ""},
      {"file:///C:/docs/evil", refused, ""},
      {"javascript:alert(1)", refused, ""},
      {"vbscript:x", refused, ""},
      {"shell:startup", refused, ""},
      {"http:evil.bat", refused, ""},
      {"C:\\docs\\x.txt|calc", refused, ""},
      {"\"\"", refused, ""},
      // What still opens, and as what.
      {"C:\\docs\\readme.txt", doc, "C:\\docs\\readme.txt"},
      {"\"C:\\docs\\read me.txt\"", doc, "C:\\docs\\read me.txt"},
      {"file:///C:/docs/read%20me.txt", doc, "C:\\docs\\read me.txt"},
      {"file://server/share/a.pdf", doc, "\\\\server\\share\\a.pdf"},
      {"file:C:/docs/a.htm", doc, "C:\\docs\\a.htm"},
      {"mailto:support@example.com", mail, "mailto:support@example.com"},
      {"mailto:help@example.org", mail, "mailto:help@example.org"},
      {"mailto:a@example.com?subject=a b", mail, "mailto:a@example.com?subject=a%20b"},
      {"www.example.com", web, "http://www.example.com"},
      {"\"http://example.com/setup.exe\"", web, "http://example.com/setup.exe"},
      {"https://example.com/a b", web, "https://example.com/a%20b"},
      {"Setup.EXE", program, "Setup.EXE"},
      {"\"setup.exe\"", program, "setup.exe"},
      {"C:\\Tools\\setup.exe", refused, ""},
  };
  for (const auto& c : cases) {
    LinkTarget t = ClassifyLink(c.url);
    EXPECT_EQ(int(t.kind), int(c.kind)) << c.url << " -> " << t.target;
    EXPECT_EQ(t.target, c.target) << c.url;
  }
}

// The type name alone can decide, as for batfile with no command. Otherwise the program in the
// command does: "%1" in its place means that the file itself is run, and script hosts such as
// WScript.exe are recognised in any of the folders given. With nothing registered the answer is
// false.
TEST(LinkRules, RegisteredTypesThatRunCode) {
  struct Case {
    const char* type;
    const char* command;
    bool shortcut;
    bool code;
  } cases[] = {
      {"txtfile", "notepad.exe \"%1\"", false, false},
      {"htmlfile", "\"C:\\Program Files\\Web\\web.exe\" -nohome", false, false},
      {"batfile", "", false, true},
      {"Msi.Package", "", false, true},
      {"anything", "\"%1\" %*", false, true},
      {"anything", "%1", false, true},
      {"anything", "C:\\WINDOWS\\WScript.exe \"%1\" %*", false, true},
      {"anything", "%SystemRoot%\\system32\\mshta.exe \"%1\"", false, true},
      {"anything", "regedit \"%1\"", false, true},
      {"anything", "rundll32.exe shell32.dll,Control_RunDLL \"%1\"", false, true},
      {"piffile2", "viewer.exe %1", true, true},
      {"", "", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileTypeRunsCode(c.type, c.command, c.shortcut), c.code)
        << c.type << " " << c.command;
  EXPECT_EQ(DocumentExtension("C:\\a.b\\x.Txt. "), "TXT");
  EXPECT_EQ(DocumentExtension("C:\\a.b\\x"), "");
}

TEST(LinkRules, BrowserCommandLineKeepsTheAddressOneArgument) {
  EXPECT_EQ(SplitCommandLine("\"C:\\Program Files\\Web\\web.exe\" -nohome \"%1\""),
            (std::vector<std::string>{"C:\\Program Files\\Web\\web.exe", "-nohome", "%1"}));
  // The address is escaped and then quoted, so a quote inside it becomes %22 and cannot end the
  // argument. An argument that only contains %1, such as -url=%1, is left out whole and the
  // address comes last.
  struct Case {
    const char* command;
    const char* url;
    const char* want;
  } cases[] = {
      {"\"C:\\Program Files\\Web\\web.exe\" -nohome \"%1\"", "http://a/?x=1&y=2",
       "\"C:\\Program Files\\Web\\web.exe\" -nohome \"http://a/?x=1&y=2\""},
      {"web.exe %1", "http://a/b c\" & calc.exe \"", "web.exe \"http://a/b%20c%22%20&%20calc.exe%20%22\""},
      {"web.exe -url=%1 -new", "http://a/", "web.exe -new \"http://a/\""},
  };
  for (const auto& c : cases) EXPECT_EQ(BrowserCommandLine(c.command, c.url), c.want) << c.command;
}
