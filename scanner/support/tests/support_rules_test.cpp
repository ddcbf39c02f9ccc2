// The request rules: recipients per subject, settings and their defaults, mail body and preview,
// archive names, attachment text and the checks before sending.
#include "support_rules.h"

#include <memory>

#include "gtest/gtest.h"
#include "platform/registry.h"

namespace support {
namespace {

// This must be the key that LoadSupportSettings reads; with another one the stored values below
// would go unseen and the defaults would come back.
const char kKey[] = "\\Software\\Kelvane Development\\Tarnex\\Options";

TSupportFacts SampleFacts() {
  TSupportFacts f;
  f.platformname = "Windows 98";
  f.versiontext = "4.10 (2222. A )";
  f.sysdir = "C:\\WINDOWS\\SYSTEM\\";
  f.windir = "C:\\WINDOWS\\";
  f.folder = "C:\\Tarnex\\";
  f.buildno = "3145";
  // Left empty so that the body test shows its line is still written, with nothing after the
  // label.
  f.vexorversion = "";
  f.dbversion = "3.1.77";
  return f;
}

TEST(SupportSettings, DefaultsOnAnEmptyRegistryAndStoredValuesOtherwise) {
  // The memory registry starts empty, so the first load shows the defaults alone, and the test
  // does not depend on the machine's own settings.
  auto reg = platform::NewMemoryRegistry();
  TSupportSettings s = LoadSupportSettings(*reg);
  EXPECT_EQ(s.mailserver, "");
  EXPECT_EQ(s.emailaddress, "");
  EXPECT_EQ(s.submissionpassword, "QUARZOLT");
  EXPECT_EQ(s.supportaddress, "support@kelvanedev.com");
  EXPECT_EQ(s.submissionaddress, "submit@kelvanedev.com");
  EXPECT_EQ(s.feedbackaddress, "feedback@kelvanedev.com");

  reg->WriteString(platform::kRegCurrentUser, kKey, "supportaddress", "help@example.org");
  reg->WriteString(platform::kRegCurrentUser, kKey, "submissionpassword", "OTHERPW");
  // A deployment value that is empty or could break a header keeps its default.
  reg->WriteString(platform::kRegCurrentUser, kKey, "feedbackaddress", "");
  // In a mail header the CR LF would end the address and start a Bcc line. The whole value is
  // dropped for the default, not cut at the break.
  reg->WriteString(platform::kRegCurrentUser, kKey, "submissionaddress",
                   "x@example.org\r\nBcc: y@example.org");
  // The port stays part of the server string: "mail.example.org:587" comes back from the next load
  // as one value.
  SaveSupportUser(*reg, "mail.example.org:587", "me@example.org");
  s = LoadSupportSettings(*reg);
  EXPECT_EQ(s.supportaddress, "help@example.org");
  EXPECT_EQ(s.submissionpassword, "OTHERPW");
  EXPECT_EQ(s.feedbackaddress, "feedback@kelvanedev.com");
  EXPECT_EQ(s.submissionaddress, "submit@kelvanedev.com");
  EXPECT_EQ(s.mailserver, "mail.example.org:587");
  EXPECT_EQ(s.emailaddress, "me@example.org");
}

TEST(SupportRules, RecipientPerSubjectIsExactAndCaseSensitive) {
  TSupportSettings s;
  struct Case {
    const char* subject;
    // A reference into s, so s has to be declared before the table and outlive it.
    const std::string& want;
  } cases[] = {{"Tech Support", s.supportaddress},      {"File Submission", s.submissionaddress},
               {"Feedback", s.feedbackaddress},         {"tech support", s.feedbackaddress},
               {"File Submission ", s.feedbackaddress}, {"", s.feedbackaddress},
               {"Something else", s.feedbackaddress}};
  // Two subjects have their own recipient; the rest fall to the feedback address, including a
  // known subject in lower case or with a trailing space.
  for (const Case& c : cases) EXPECT_EQ(RecipientForSubject(s, c.subject), c.want) << c.subject;
}

TEST(SupportRules, MailBodyEndsWithTheSevenSystemLinesInOrder) {
  // The blank line inside the message must survive. Three message lines, three separator lines and
  // seven system lines make the 13 expected.
  std::vector<std::string> body = BuildMailBody({"Hello", "", "Bye"}, SampleFacts());
  std::vector<std::string> want = {"Hello",
                                   "",
                                   "Bye",
                                   "",
                                   "---",
                                   "",
                                   "Windows 98 4.10 (2222. A )",
                                   "System Directory: C:\\WINDOWS\\SYSTEM\\",
                                   "Windows Directory: C:\\WINDOWS\\",
                                   "Install Directory: C:\\Tarnex\\",
                                   "Tarnex Version Info: 3145",
                                   "Vexor! Version Info: ",
                                   "Database Version Info: 3.1.77"};
  EXPECT_EQ(body, want);
}

TEST(SupportRules, PreviewShowsSystemLinesOnlyForTechSupportAndListsAttachments) {
  TSupportFacts f = SampleFacts();
  std::vector<std::string> tech =
      PreviewLines("s@x", "me@y", "Tech Support", {"Hi"}, f, {"C:\\Tarnex\\logs.zip"});
  std::vector<std::string> want = {
      "To: s@x", "From: me@y", "Subject: Tech Support", "", "Hi", "", "---", ""};
  // The expected lines come from SystemLines itself, so this test checks where they stand; their
  // wording is pinned by the mail body test above.
  for (const std::string& l : SystemLines(f)) want.push_back(l);
  want.insert(want.end(), {"", "Attachments", "C:\\Tarnex\\logs.zip"});
  EXPECT_EQ(tech, want);

  // Without Tech Support and without files, the separator, the system lines and the Attachments
  // heading are all absent, but the blank line after the message stays.
  std::vector<std::string> feedback = PreviewLines("f@x", "me@y", "Feedback", {"A", "B"}, f, {});
  EXPECT_EQ(feedback, (std::vector<std::string>{"To: f@x", "From: me@y", "Subject: Feedback", "",
                                                "A", "B", ""}));
}

// The number is not padded and grows as needed: 0 gives 100, which is 64 in hex; 155 gives 255,
// FF; 156 gives 256, the first with three digits; 9999 gives 10099, 2773.
TEST(SupportRules, SuspectArchiveNamesAreUpperCaseHexOfNPlus100) {
  struct Case {
    int n;
    const char* want;
  } cases[] = {{0, "C:\\T\\suspect_64.zip"},
               {155, "C:\\T\\suspect_FF.zip"},
               {156, "C:\\T\\suspect_100.zip"},
               {9999, "C:\\T\\suspect_2773.zip"}};
  for (const Case& c : cases) EXPECT_EQ(SuspectArchiveName("C:\\T\\", c.n), c.want) << c.n;
}

TEST(SupportRules, AttachmentTextAndFileVersion) {
  EXPECT_EQ(AttachmentsText({}), "");
  // Folders are cut off, even one with a space in its name, and a semicolon follows each name, the
  // last one too.
  EXPECT_EQ(AttachmentsText({"C:\\a b\\logs.zip", "D:\\suspect_7F.zip"}),
            "logs.zip;suspect_7F.zip;");
  // Each 32-bit argument holds two 16-bit parts, high half first: 0x00030001 gives 3 and 1,
  // 0x00020C49 gives 2 and 0x0C49, which is 3145.
  EXPECT_EQ(FormatFileVersion(0x00030001u, 0x00020C49u), "3.1.2.3145");
  // The parts are unsigned: 0xFFFF has to print as 65535, not as -1.
  EXPECT_EQ(FormatFileVersion(0xFFFF0000u, 0x0000FFFFu), "65535.0.0.65535");
}

TEST(SupportRules, ChecksBeforeSendingInTheirOrder) {
  struct Case {
    const char* server;
    const char* address;
    const char* subject;
    // No lines at all counts as no message, while a single empty line passes: the check looks at
    // the number of lines, not at their text.
    std::vector<std::string> message;
    TSendCheck want;
  } cases[] = {
      {"", "me@x", "Feedback", {"hi"}, TSendCheck::kMissingInformation},
      {"mail", "", "Feedback", {"hi"}, TSendCheck::kMissingInformation},
      {"mail", "me.x", "Feedback", {"hi"}, TSendCheck::kInvalidAddress},
      {"mail", "me@x", "Feedback", {}, TSendCheck::kNoMessage},
      {"mail", "me@x", "Feedback", {""}, TSendCheck::kOk},
      {"mail", "me@x", "Feedback\r\nBcc: a@b", {"hi"}, TSendCheck::kLineBreakInHeader},
      {"mail", "me@x\nRCPT TO:<a@b>", "Feedback", {"hi"}, TSendCheck::kLineBreakInHeader},
      {"mail\r", "me@x", "Feedback", {"hi"}, TSendCheck::kLineBreakInHeader},
      {"mail:2525", "me@x", "Tech Support", {"hi"}, TSendCheck::kOk},
  };
  // The cases carry no name, so server, address and subject are printed to tell which one failed.
  for (const Case& c : cases)
    EXPECT_EQ(CheckBeforeSend(c.server, c.address, c.subject, c.message), c.want)
        << c.server << "|" << c.address << "|" << c.subject;
  EXPECT_STREQ(SendCheckText(TSendCheck::kMissingInformation).caption, "Unsufficient information");
  EXPECT_STREQ(SendCheckText(TSendCheck::kInvalidAddress).text,
               "The email address you provided is not valid.");
  EXPECT_EQ(ConnectErrorText("mx"),
            "I could not connect to mx.  Please check the server name and try again.");
}

TEST(SupportRules, NoticeEndsWithTheSupportAddress) {
  std::vector<std::string> n = NoticeLines("help@example.org");
  // ASSERT, not EXPECT: with fewer lines the test must stop here, before n[4] and n[5] are read
  // past the end.
  ASSERT_EQ(n.size(), 6u);
  EXPECT_EQ(n[4], "click the Cancel button.  You can still request techincal support by emailing ");
  EXPECT_EQ(n[5], "help@example.org");
}

}  // namespace
}  // namespace support
