// Composition of the support mail as it goes to the server: RFC 5322 headers with a Message-ID,
// the plain-text body labelled with the ANSI code page it is written in ("windows-1252" on the
// systems the program is made for), and each attachment as a base64 MIME part.
//
//   TMailMessage m;
//   m.from = m.reply_to = m.sender = "user@example.org";
//   m.to = "support@...";  m.subject = "Tech Support";
//   m.lines = {...};  m.attachments = {folder + "logs.zip"};
//   std::string text;
//   TMailResult r = ComposeMessage(m, MailDateNow(), 0x1234, &text);
//   std::string data = DotStuffForData(text);   // what follows the DATA command
//
// Nothing from the user can add a header: every header value is checked for CR and LF first
// (kHeaderBreak), and body lines are split at any line break, so a body never ends the DATA
// phase early (DotStuffForData doubles a leading dot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct TMailDate {
  int year = 1980, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;             // 0 Sunday
  int utc_offset_minutes = 0;  // local time minus UTC
};

// The clock now, in local time with its offset from UTC.
TMailDate MailDateNow();
// "Tue, 15 Dec 2026 09:05:03 +0100".
std::string FormatMailDate(const TMailDate& d);

struct TMailMessage {
  std::string from, reply_to, sender, to, subject;
  // The character set of the body and of the encoded words of the subject.
  std::string charset = "windows-1252";
  std::vector<std::string> lines;        // the plain-text body
  std::vector<std::string> attachments;  // files, each sent under its name without folders
};

enum class TMailStatus { kOk, kHeaderBreak, kAttachmentUnreadable };

struct TMailResult {
  TMailStatus status = TMailStatus::kOk;
  std::string detail;  // the header name or the attachment's path
  bool ok() const { return status == TMailStatus::kOk; }
};

bool HasLineBreak(const std::string& s);

// seed varies the part boundary and the Message-ID between messages; a boundary that occurs in
// the body is never used.
TMailResult ComposeMessage(const TMailMessage& m, const TMailDate& date, uint32_t seed,
                           std::string* out);
// "<20261215090503.1A2B3C4D@example.org>": the date, the seed and the sender's domain (or
// "tarnex.invalid" when the address has none that can stand there).
std::string MakeMessageId(const TMailDate& date, uint32_t seed, const std::string& from);

// base64 in lines of 76 characters, each ended by CR LF.
std::string Base64Lines(const std::string& data);
// Quoted-printable body text (soft line breaks at 76), for bodies that are not plain 7-bit.
std::string QuotedPrintable(const std::vector<std::string>& lines);
// A header value as RFC 2047 encoded words when it is not plain ASCII or is too long for one line.
std::string EncodeHeaderValue(const std::string& value, const char* charset);

// The message as sent after DATA: lines that begin with "." get a second one, line ends are made
// CR LF, and the end marker "." CR LF follows.
std::string DotStuffForData(const std::string& message);

}  // namespace support
