// Composition of the mail text: headers, body encodings, base64, dot-stuffing and the refusal of
// header values with line breaks.
#include "mail_message.h"

#include "gtest/gtest.h"

namespace support {
namespace {

// All three sender fields share one address, so a test that breaks one field knows which header
// must be reported. The lone dot and the line of leading dots show whether composing leaves such
// lines alone.
TMailMessage Sample() {
  TMailMessage m;
  m.from = m.reply_to = m.sender = "me@example.org";
  m.to = "support@example.com";
  m.subject = "Tech Support";
  m.lines = {"Hello", ".", "..dots", "Bye"};
  return m;
}

// A fixed date keeps the expected texts exact. Weekday 6 is printed as Sat and 0 as Sun, so days
// count from Sunday. The offset of -330 minutes is 5 hours 30 minutes behind UTC and prints as
// -0530.
TMailDate SampleDate() {
  TMailDate d;
  d.year = 2026;
  d.month = 12;
  d.day = 5;
  d.hour = 9;
  d.minute = 5;
  d.second = 3;
  d.weekday = 6;
  d.utc_offset_minutes = -330;
  return d;
}

TEST(MailMessage, PlainMessageHeadersAndBody) {
  std::string text;
  ASSERT_TRUE(ComposeMessage(Sample(), SampleDate(), 1, &text).ok());
  // The whole text is compared, so header order counts too. Dots in the body stay single here
  // because doubling them is left to DotStuffForData. The Message-ID takes the date's own clock
  // fields without turning them into UTC, followed by the seed as eight hex digits.
  EXPECT_EQ(text,
            "From: me@example.org\r\n"
            "Reply-To: me@example.org\r\n"
            "Sender: me@example.org\r\n"
            "To: support@example.com\r\n"
            "Subject: Tech Support\r\n"
            "Date: Sat, 5 Dec 2026 09:05:03 -0530\r\n"
            "Message-ID: <20261205090503.00000001@example.org>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=windows-1252\r\n"
            "Content-Transfer-Encoding: 7bit\r\n"
            "\r\n"
            "Hello\r\n.\r\n..dots\r\nBye\r\n");
}

// The body and the subject's encoded words carry the label the message was given (the window
// gives the system's ANSI code page); a label that is no plain token falls back to windows-1252.
TEST(MailMessage, CharsetLabelOfBodyAndSubject) {
  // The label is written into a header line as it is, so a line break in it would start a new
  // header and a semicolon would start a parameter. Both cases must fall back, as must an empty
  // label.
  struct Case {
    const char* given;
    const char* used;
  } cases[] = {{"windows-1252", "windows-1252"},
               {"windows-1250", "windows-1250"},
               {"shift_jis", "shift_jis"},
               {"", "windows-1252"},
               {"x\r\nBcc: a@b", "windows-1252"},
               {"a;b", "windows-1252"}};
  for (const Case& c : cases) {
    TMailMessage m = Sample();
    m.charset = c.given;
    // One byte outside ASCII is enough to turn the subject into an encoded word, where each blank
    // becomes an underscore and the byte becomes =80.
    m.subject = "Tech Support \x80";
    std::string text;
    ASSERT_TRUE(ComposeMessage(m, SampleDate(), 1, &text).ok());
    EXPECT_NE(text.find(std::string("Content-Type: text/plain; charset=") + c.used + "\r\n"),
              std::string::npos)
        << c.given;
    EXPECT_NE(text.find(std::string("Subject: =?") + c.used + "?Q?Tech_Support_=80?=\r\n"),
              std::string::npos)
        << text;
  }
}

// Every mail has a Message-ID of the sender's domain; the seed makes two mails of one second
// differ.
TEST(MailMessage, MessageIdOnEveryMail) {
  TMailDate d = SampleDate();
  // The domain is what follows the @, without a closing angle bracket. With no @, nothing after
  // it, a blank inside it or an empty part between dots, the fixed fallback domain is used. The
  // seed 0xABCD is padded to 0000ABCD.
  struct Case {
    const char* from;
    const char* id;
  } cases[] = {{"me@example.org", "<20261205090503.0000ABCD@example.org>"},
               {"Me <me@mail.example.org>", "<20261205090503.0000ABCD@mail.example.org>"},
               {"nobody", "<20261205090503.0000ABCD@tarnex.invalid>"},
               {"me@", "<20261205090503.0000ABCD@tarnex.invalid>"},
               {"me@exa mple.org", "<20261205090503.0000ABCD@tarnex.invalid>"},
               {"me@.org", "<20261205090503.0000ABCD@tarnex.invalid>"},
               {"me@a..b", "<20261205090503.0000ABCD@tarnex.invalid>"}};
  for (const Case& c : cases) EXPECT_EQ(MakeMessageId(d, 0xABCD, c.from), c.id) << c.from;
  TMailMessage m = Sample();
  m.attachments = {};
  std::string a, b;
  ASSERT_TRUE(ComposeMessage(m, d, 1, &a).ok());
  ASSERT_TRUE(ComposeMessage(m, d, 2, &b).ok());
  // The line break in front of the name pins the match to the start of a header line.
  EXPECT_NE(a.find("\r\nMessage-ID: <20261205090503.00000001@example.org>\r\n"), std::string::npos);
  EXPECT_NE(b.find("\r\nMessage-ID: <20261205090503.00000002@example.org>\r\n"), std::string::npos);
}

TEST(MailMessage, HeaderValuesWithLineBreaksAreRefused) {
  struct Case {
    // A pointer to member lets one loop spoil each field in turn, next to the header name that the
    // result must carry in its detail.
    std::string TMailMessage::*field;
    const char* name;
  } cases[] = {{&TMailMessage::from, "From"},
               {&TMailMessage::reply_to, "Reply-To"},
               {&TMailMessage::sender, "Sender"},
               {&TMailMessage::to, "To"},
               {&TMailMessage::subject, "Subject"}};
  for (const Case& c : cases) {
    // CR LF, a bare LF and a bare CR must each be refused, since a receiver may take any of them
    // as the end of a line.
    for (const char* tail : {"\r\nBcc: victim@example.net", "\nX: y", "\r"}) {
      TMailMessage m = Sample();
      m.*c.field += tail;
      // A refused message must leave the caller's string as it was, not half filled.
      std::string text = "untouched";
      TMailResult r = ComposeMessage(m, SampleDate(), 1, &text);
      EXPECT_EQ(r.status, TMailStatus::kHeaderBreak) << c.name;
      EXPECT_EQ(r.detail, c.name);
      EXPECT_EQ(text, "untouched");
    }
  }
}

TEST(MailMessage, LineBreaksInsideBodyLinesBecomeLinesOfTheirOwn) {
  TMailMessage m = Sample();
  // A bare CR, a bare LF and a CR LF pair each count as one break, so the first entry gives four
  // lines. The empty second entry gives one blank line.
  m.lines = {"one\rtwo\nthree\r\nfour", ""};
  std::string text;
  ASSERT_TRUE(ComposeMessage(m, SampleDate(), 1, &text).ok());
  EXPECT_NE(text.find("\r\n\r\none\r\ntwo\r\nthree\r\nfour\r\n\r\n"), std::string::npos) << text;
}

TEST(MailMessage, EightBitOrOverlongBodyGoesQuotedPrintable) {
  TMailMessage m = Sample();
  // The literal is split because a hex escape takes in every hex digit after it: without the
  // split, the e would become part of the escape.
  m.lines = {
      "Gr\xFC\xDF"
      "e = ok ",
      std::string(1200, 'x'), ".lead"};
  std::string text;
  ASSERT_TRUE(ComposeMessage(m, SampleDate(), 1, &text).ok());
  EXPECT_NE(text.find("Content-Transfer-Encoding: quoted-printable\r\n"), std::string::npos);
  // The equals sign is coded because it introduces escapes, and the blank at the end of the line
  // because mail systems may strip trailing blanks.
  EXPECT_NE(text.find("Gr=FC=DFe =3D ok=20\r\n"), std::string::npos) << text;
  // A leading dot is coded as =2E, so this line does not depend on dot-stuffing to arrive whole.
  EXPECT_NE(text.find("\r\n=2Elead\r\n"), std::string::npos);
  // No line of the body passes 76 characters.
  size_t body = text.find("\r\n\r\n");
  // Starts behind the blank line that ends the headers. The length measured leaves out the CR LF,
  // so 76 is the limit for the visible characters, including the = of a soft line break.
  for (size_t at = body + 4, next; (next = text.find("\r\n", at)) != std::string::npos;
       at = next + 2)
    EXPECT_LE(next - at, 76u);
}

TEST(MailMessage, Base64KnownVectorsAndLineLength) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"f", "Zg==\r\n"},
               {"fo", "Zm8=\r\n"},
               {"foo", "Zm9v\r\n"},
               {"foob", "Zm9vYg==\r\n"},
               {"fooba", "Zm9vYmE=\r\n"},
               {"foobar", "Zm9vYmFy\r\n"}};
  for (const Case& c : cases) EXPECT_EQ(Base64Lines(c.in), c.out) << c.in;
  std::string bin;
  for (int i = 0; i < 256; ++i) bin += char(i);
  // 512 bytes make 171 groups of three, the last one padded, and 171 * 4 = 684 = 9 * 76. The last
  // line is exactly full, so the size also shows that no empty line follows it.
  std::string b = Base64Lines(bin + bin);  // 512 bytes: 684 characters, 9 full lines of 76
  EXPECT_EQ(b.size(), 684u + 9 * 2);
  EXPECT_EQ(b.find("\r\n"), 76u);
  EXPECT_EQ(b.substr(0, 8), "AAECAwQF");
}

TEST(MailMessage, SubjectOutsideAsciiOrTooLongIsEncoded) {
  EXPECT_EQ(EncodeHeaderValue("Tech Support", "windows-1252"), "Tech Support");
  EXPECT_EQ(EncodeHeaderValue("Gr\xFC\xDF"
                              "e \x80",
                              "windows-1252"),
            "=?windows-1252?Q?Gr=FC=DFe_=80?=");
  // An encoded word may hold 75 characters at most. The frame around the text takes 19 of them, 17
  // in front and 2 behind, which leaves 56 letters a word, so 200 letters must be folded over
  // several words.
  std::string enc = EncodeHeaderValue(std::string(200, 'a'), "windows-1252");
  size_t start = 0;
  int words = 0;
  // Words are parted by CR LF and a blank, three characters, which is what the step skips. The
  // last word has no separator behind it and ends the loop.
  for (size_t next;; start = next + 3) {
    next = enc.find("\r\n ", start);
    std::string word = enc.substr(start, next == std::string::npos ? next : next - start);
    EXPECT_LE(word.size(), 75u);
    EXPECT_EQ(word.rfind("=?windows-1252?Q?", 0), 0u);
    ++words;
    if (next == std::string::npos) break;
  }
  EXPECT_GE(words, 3);
}

TEST(MailMessage, DotStuffingAndEndMarker) {
  struct Case {
    const char* in;
    // Empty input gives the end marker alone, and a last line without a line break gets one before
    // the marker. Bare CR and LF become CR LF first, so a dot behind a bare CR is doubled as well.
    // A dot inside a line stays single.
    const char* out;
  } cases[] = {
      {"", ".\r\n"},
      {"a\r\n", "a\r\n.\r\n"},
      {".\r\n", "..\r\n.\r\n"},
      {"a\r\n.b\r\n..\r\nc", "a\r\n..b\r\n...\r\nc\r\n.\r\n"},
      {"x\ny\r.z", "x\r\ny\r\n..z\r\n.\r\n"},
      {"a.b\r\n", "a.b\r\n.\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(DotStuffForData(c.in), c.out) << c.in;
}

TEST(MailMessage, UnreadableAttachmentIsReportedWithItsPath) {
  TMailMessage m = Sample();
  m.attachments = {"/no/such/folder/logs.zip"};
  std::string text;
  TMailResult r = ComposeMessage(m, SampleDate(), 1, &text);
  EXPECT_EQ(r.status, TMailStatus::kAttachmentUnreadable);
  EXPECT_EQ(r.detail, "/no/such/folder/logs.zip");
}

TEST(MailMessage, DateFormatOffsets) {
  TMailDate d = SampleDate();
  d.utc_offset_minutes = 60;
  EXPECT_EQ(FormatMailDate(d), "Sat, 5 Dec 2026 09:05:03 +0100");
  // An offset of zero must print with a plus sign, as +0000.
  d.utc_offset_minutes = 0;
  d.day = 31;
  d.month = 1;
  d.weekday = 0;
  EXPECT_EQ(FormatMailDate(d), "Sun, 31 Jan 2026 09:05:03 +0000");
  TMailDate now = MailDateNow();
  EXPECT_GE(now.year, 2020);
  // Real time zones run from UTC-12 to UTC+14, so the current offset is checked against that range
  // only.
  EXPECT_LE(now.utc_offset_minutes, 14 * 60);
  EXPECT_GE(now.utc_offset_minutes, -12 * 60);
}

}  // namespace
}  // namespace support
