// A composed support mail read back by Python's mail parser, its archives unpacked with unzip and
// 7z: what a recipient's mail program and archive tools see.
#include "gtest/gtest.h"
#include "mail_check.h"
#include "mail_message.h"
#include "native_tools.h"
#include "zip_writer.h"

namespace support {
namespace {

using namespace support::testing;

// What a server stores from the DATA phase: the dots added for sending removed, the end marker
// dropped.
std::string Unstuff(const std::string& data) {
  std::string out;
  std::vector<std::string> lines;
  size_t at = 0;
  // Only CR LF ends a line here. After the loop, the position equals the size just when the data
  // ends with a line break.
  for (size_t next; (next = data.find("\r\n", at)) != std::string::npos; at = next + 2)
    lines.push_back(data.substr(at, next - at));
  EXPECT_EQ(at, data.size()) << "data does not end in CR LF";
  EXPECT_EQ(lines.back(), ".");
  lines.pop_back();
  for (std::string& l : lines) {
    EXPECT_NE(l, ".") << "a lone dot would end the message early";
    // Takes off one dot only, so "..hidden" becomes ".hidden" again.
    if (!l.empty() && l[0] == '.') l.erase(0, 1);
    out += l + "\r\n";
  }
  return out;
}

TEST(MailParse, MessageWithBothArchivesReadsBackWhole) {
  ScratchDir dir;
  WriteBytes(dir.Path("logfile.txt"), TextOf(50000, "session"));
  WriteBytes(dir.Path("trojan.exe"), NoiseOf(40000, 3));
  TZip logs;
  logs.SetArchiveFile(dir.Path("logs.zip"));
  // problems.log is never created. Compress must still succeed, and the archive must then hold
  // logfile.txt alone, as the unzip row below expects.
  logs.FileSpec() = {dir.Path("logfile.txt"), dir.Path("problems.log")};
  ASSERT_TRUE(logs.Compress().ok());
  TZip suspect;
  suspect.SetArchiveFile(dir.Path("suspect_7F.zip"));
  suspect.SetPassword("QUARZOLT");
  suspect.FileSpec() = {dir.Path("trojan.exe"), dir.Path("logfile.txt")};
  ASSERT_TRUE(suspect.Compress().ok());

  TMailMessage m;
  m.from = m.reply_to = m.sender = "me@example.org";
  m.to = "submit@example.com";
  m.subject = "File Submission \x80 caf\xE9";
  m.lines = {"Two files attached.",
             ".",
             ".hidden",
             "Gr\xFC\xDF"
             "e, 5 \x80 \x93quoted\x94",
             "",
             "---"};
  m.attachments = {dir.Path("logs.zip"), dir.Path("suspect_7F.zip")};
  std::string text;
  ASSERT_TRUE(ComposeMessage(m, MailDateNow(), 0xBEEF, &text).ok());
  // The password protects the second archive, so it must not appear in the text of the mail that
  // carries it.
  EXPECT_EQ(text.find("QUARZOLT"), std::string::npos);
  // The text is stuffed and unstuffed again, so the parser reads what a server would have stored
  // and a mistake in either step shows in the body.
  WriteBytes(dir.Path("mail.eml"), Unstuff(DotStuffForData(text)));

  // The script takes its input from this file of key=value lines and writes its findings to the
  // path given as result, which is read back below.
  WriteBytes(dir.Path("request"), "eml=" + dir.Path("mail.eml") + "\nworkdir=" + dir.Path("work") +
                                      "\npassword=QUARZOLT\nresult=" + dir.Path("facts") + "\n");
  ASSERT_EQ(Shell("python3 '" SUPPORT_TEST_DIR "/mail_check.py' '" + dir.Path("request") + "'"), 0);
  MailFacts f = MailFacts::Parse(ReadBytes(dir.Path("facts")));
  EXPECT_EQ(f.Values("defects"), std::vector<std::string>{"0"});
  EXPECT_EQ(f.Header("To"), std::vector<std::string>{"submit@example.com"});
  EXPECT_EQ(f.Header("From"), std::vector<std::string>{"me@example.org"});
  // The euro sign and the curly quotes of the ANSI code page arrive as themselves (labelled
  // iso-8859-1 they would be control characters).
  EXPECT_EQ(f.Values("subject"), std::vector<std::string>{"File Submission \x80 caf\xE9"});
  EXPECT_EQ(f.Values("charset"), std::vector<std::string>{"windows-1252"});
  EXPECT_EQ(f.Values("body"), (std::vector<std::string>{"Two files attached.", ".", ".hidden",
                                                        "Gr\xFC\xDF"
                                                        "e, 5 \x80 \x93quoted\x94",
                                                        "", "---"}));
  std::vector<std::string> id = f.Header("Message-ID");
  ASSERT_EQ(id.size(), 1u);
  EXPECT_EQ(id[0].find('<'), 0u);
  // The seed 0xBEEF appears as eight hex digits in front of the sender's domain.
  EXPECT_NE(id[0].find(".0000BEEF@example.org>"), std::string::npos) << id[0];
  ASSERT_EQ(f.Of("attachment").size(), 2u);
  // Of drops the kind but Row keeps the key, so field 0 is the archive's name and the findings
  // start at field 1.
  EXPECT_EQ(f.Row("attachment", "logs.zip")[2], "application/zip");
  EXPECT_EQ(f.Row("unzip", "logs.zip"), (std::vector<std::string>{"logs.zip", "0", "logfile.txt"}));
  EXPECT_EQ(f.Row("unzip", "suspect_7F.zip"),
            (std::vector<std::string>{"suspect_7F.zip", "0", "trojan.exe,logfile.txt"}));
  // Field 1 holds the exit code as text. Unlike plain indexing, at() throws when the row is
  // missing, which fails the test with a clear cause.
  EXPECT_NE(f.Row("nopass", "suspect_7F.zip").at(1), "0") << "opened without the password";
  EXPECT_EQ(f.Row("sevenzip", "suspect_7F.zip").at(1), "0");
  EXPECT_EQ(f.Row("sevenzip", "logs.zip").at(1), "0");
  // A member row holds the archive, the member's name and the path of the unpacked copy. The bytes
  // are compared inside EXPECT_TRUE so that a mismatch does not print whole binary files.
  for (const auto& member : f.Of("member")) {
    ASSERT_EQ(member.size(), 3u);
    EXPECT_TRUE(ReadBytes(member[2]) == ReadBytes(dir.Path(member[1])))
        << member[0] << ":" << member[1];
  }
  // One member comes from the first archive and two from the second. Without this count, the loop
  // above would also pass with no rows at all.
  EXPECT_EQ(f.Of("member").size(), 3u);
}

}  // namespace
}  // namespace support
