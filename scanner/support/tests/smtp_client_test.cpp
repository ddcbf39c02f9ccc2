// The Winsock SMTP client against a real mail server on loopback: a whole session with both kinds
// of archive, what the server kept, refusals, a drop, a server that misbehaves after accepting
// the mail, one that never greets, a refused connection, requests that cannot start, and an
// abort in the middle of a session.
#include <winsock2.h>
// After winsock2.h.
#include <windows.h>

#include "gtest/gtest.h"
#include "smtp_client.h"
#include "smtp_peer_win.h"
#include "zip_writer.h"

namespace support {
namespace {

using namespace support::testing;

struct Event {
  int request = -100, error = -100;
};

// A client whose events are recorded.
struct Client {
  Client() {
    email.OnRequestDone = [this](int r, int e) { events.push_back({r, e}); };
  }
  // Waits for the next event.
  Event Next(DWORD timeout_ms = 20000) {
    size_t want = seen + 1;
    if (!PumpUntil([&] { return events.size() >= want; }, timeout_ms)) return Event{};
    return events[seen++];
  }
  TSmtpCli email;
  std::vector<Event> events;
  size_t seen = 0;
};

void Address(TSmtpCli& e, const std::string& from, const std::string& to) {
  e.FromName = e.HdrFrom = e.HdrReplyTo = e.HdrSender = from;
  e.HdrTo = to;
  e.RcptName = {to};
  e.HdrSubject = "Tech Support";
  e.MailMessage = {"Hello", ".", ".leading dot", "", "---"};
}

TEST(SmtpClient, WholeSessionDeliversTheMailWithBothArchives) {
  SmtpPeer peer("ok", "smtp_client_session");
  ASSERT_TRUE(peer.ok()) << "the test mail server did not start";
  std::string dir = NewWorkDir("files");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "[1/1/2001 1:00:00] line " + std::to_string(i) + "\r\n";
  WriteWholeFile(HostToWin(dir + "/logfile.txt"), text);
  std::string noise(100000, '\0');
  uint32_t seed = 5;
  for (char& c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 23);
  WriteWholeFile(HostToWin(dir + "/trojan.exe"), noise);
  TZip logs;
  logs.SetArchiveFile(HostToWin(dir + "/logs.zip"));
  logs.FileSpec() = {HostToWin(dir + "/logfile.txt"), HostToWin(dir + "/vexor.log")};
  ASSERT_TRUE(logs.Compress().ok());
  TZip suspect;
  suspect.SetArchiveFile(HostToWin(dir + "/suspect_A0.zip"));
  suspect.SetPassword("QUARZOLT");
  suspect.FileSpec() = {HostToWin(dir + "/trojan.exe")};
  ASSERT_TRUE(suspect.Compress().ok());

  Client c;
  // By name, through the resolver.
  c.email.Host = "localhost:" + std::to_string(peer.port());
  Address(c.email, "me@example.org", "support@example.com");
  c.email.EmailFiles = {HostToWin(dir + "/logs.zip"), HostToWin(dir + "/suspect_A0.zip")};
  ASSERT_TRUE(c.email.Open()) << c.email.ErrorText();
  Event e = c.Next();
  EXPECT_EQ(e.request, kSmtpOpen);
  ASSERT_EQ(e.error, 0) << c.email.LastResponse();
  ASSERT_TRUE(c.email.Mail()) << c.email.ErrorText();
  e = c.Next();
  EXPECT_EQ(e.request, kSmtpMail);
  ASSERT_EQ(e.error, 0) << c.email.LastResponse();
  ASSERT_TRUE(c.email.Quit());
  e = c.Next();
  EXPECT_EQ(e.request, kSmtpQuit);
  EXPECT_EQ(e.error, 0);
  EXPECT_FALSE(c.email.Connected()) << "the connection stays after QUIT";
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(c.events.size(), 3u) << "one event per request";

  std::vector<std::string> log = peer.Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "MAIL me@example.org");
  EXPECT_EQ(log[1], "RCPT support@example.com");
  std::vector<std::string> kept = peer.Kept();
  ASSERT_EQ(kept.size(), 1u);
  MailFacts f = CheckMail(kept[0], "QUARZOLT");
  EXPECT_EQ(f.Values("defects"), std::vector<std::string>{"0"});
  EXPECT_EQ(f.Header("Subject"), std::vector<std::string>{"Tech Support"});
  EXPECT_EQ(f.Header("Reply-To"), std::vector<std::string>{"me@example.org"});
  EXPECT_EQ(f.Values("body"), (std::vector<std::string>{"Hello", ".", ".leading dot", "", "---"}));
  EXPECT_EQ(f.Row("unzip", "logs.zip"), (std::vector<std::string>{"logs.zip", "0", "logfile.txt"}));
  EXPECT_EQ(f.Row("unzip", "suspect_A0.zip"),
            (std::vector<std::string>{"suspect_A0.zip", "0", "trojan.exe"}));
  EXPECT_NE(f.Row("nopass", "suspect_A0.zip").at(1), "0");
  EXPECT_EQ(f.Row("sevenzip", "suspect_A0.zip").at(1), "0");
  ASSERT_EQ(f.Of("member").size(), 2u);
  for (const auto& m : f.Of("member"))
    EXPECT_TRUE(ReadWholeFile(HostToWin(m[2])) == ReadWholeFile(HostToWin(dir + "/" + m[1])))
        << m[1];
  EXPECT_EQ(ReadWholeFile(HostToWin(kept[0])).find("QUARZOLT"), std::string::npos);
}

// The server refuses or drops: the request that was running ends with a non-zero error word.
TEST(SmtpClient, ServerRefusalsAndDropsEndTheMailRequest) {
  struct Case {
    const char* mode;
    int error;  // 0: any non-zero
  } cases[] = {{"reject-mail", 550}, {"reject-rcpt", 550}, {"drop-mail", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    SmtpPeer peer(k.mode, std::string("smtp_client_") + k.mode);
    ASSERT_TRUE(peer.ok());
    Client c;
    c.email.Host = peer.Address();
    Address(c.email, "me@example.org", "nobody@example.com");
    ASSERT_TRUE(c.email.Open());
    ASSERT_EQ(c.Next().error, 0);
    ASSERT_TRUE(c.email.Mail());
    Event e = c.Next();
    EXPECT_EQ(e.request, kSmtpMail);
    if (k.error)
      EXPECT_EQ(e.error, k.error) << c.email.LastResponse();
    else
      EXPECT_NE(e.error, 0);
    EXPECT_TRUE(peer.Kept().empty());
  }
}

// After the server accepted the mail: a close before QUIT leaves no session to quit (and reports
// nothing more); a refused QUIT is reported with its code.
TEST(SmtpClient, ServerMisbehavingAfterAcceptingTheMail) {
  struct Case {
    const char* mode;
    bool quit_starts;
    int quit_error;
  } cases[] = {{"close-after-data", false, 0}, {"quit-554", true, 554}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    SmtpPeer peer(k.mode, std::string("smtp_client_") + k.mode);
    ASSERT_TRUE(peer.ok());
    Client c;
    c.email.Host = peer.Address();
    Address(c.email, "me@example.org", "support@example.com");
    ASSERT_TRUE(c.email.Open());
    ASSERT_EQ(c.Next().error, 0);
    ASSERT_TRUE(c.email.Mail());
    Event e = c.Next();
    EXPECT_EQ(e.request, kSmtpMail);
    EXPECT_EQ(e.error, 0);
    EXPECT_EQ(peer.Kept().size(), 1u);
    if (!k.quit_starts) {
      ASSERT_TRUE(peer.WaitForLog("CLOSED"));
      PumpUntil([&] { return !c.email.Connected(); }, 5000);
    }
    EXPECT_EQ(c.email.Quit(), k.quit_starts) << c.email.ErrorText();
    if (k.quit_starts) {
      e = c.Next();
      EXPECT_EQ(e.request, kSmtpQuit);
      EXPECT_EQ(e.error, k.quit_error);
    }
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(c.events.size(), k.quit_starts ? 3u : 2u);
  }
}

// A server that takes the connection and never greets: the open request fails after the
// time-out (60 s unless set), not never.
TEST(SmtpClient, ServerThatNeverGreetsTimesOut) {
  EXPECT_EQ(TSmtpCli().Timeout, 60000u);
  SmtpPeer peer("silent", "smtp_client_silent");
  ASSERT_TRUE(peer.ok());
  Client c;
  c.email.Timeout = 1500;
  c.email.Host = peer.Address();
  ASSERT_TRUE(c.email.Open());
  DWORD start = GetTickCount();
  Event e = c.Next(20000);
  EXPECT_EQ(e.request, kSmtpOpen);
  EXPECT_EQ(e.error, WSAETIMEDOUT);
  EXPECT_GE(GetTickCount() - start, 1000u) << "timed out before the server had its time";
  EXPECT_FALSE(c.email.Connected());
}

TEST(SmtpClient, RefusedConnectionEndsTheOpenRequest) {
  // A port that was just free: nothing listens there.
  int port = 0;
  {
    SmtpPeer peer("ok", "smtp_client_refused");
    ASSERT_TRUE(peer.ok());
    port = peer.port();
  }
  Client c;
  c.email.Host = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(c.email.Open());
  Event e = c.Next();
  EXPECT_EQ(e.request, kSmtpOpen);
  EXPECT_EQ(e.error, WSAECONNREFUSED);
  EXPECT_FALSE(c.email.Connected());
}

TEST(SmtpClient, RequestsThatCannotStartReturnFalseAndReportNothing) {
  Client c;
  for (const char* host : {"", "127.0.0.1:0", "127.0.0.1:99999", "a:b:c", "127.0.0.1:nosuchservice",
                           "mail\r\nRCPT TO:<x@y>", "127.0.0.1:"}) {
    c.email.Host = host;
    EXPECT_FALSE(c.email.Open()) << host;
    EXPECT_FALSE(c.email.ErrorText().empty());
  }
  EXPECT_FALSE(c.email.Mail()) << "mail without a session";
  EXPECT_FALSE(c.email.Quit());

  // Line breaks in the envelope or a header stop the mail before anything is sent.
  SmtpPeer peer("ok", "smtp_client_injection");
  ASSERT_TRUE(peer.ok());
  c.email.Host = peer.Address();
  ASSERT_TRUE(c.email.Open());
  ASSERT_EQ(c.Next().error, 0);
  Address(c.email, "me@example.org\r\nRCPT TO:<x@example.net>", "a@example.com");
  EXPECT_FALSE(c.email.Mail());
  Address(c.email, "me@example.org", "a@example.com");
  c.email.HdrSubject = "Feedback\r\nBcc: x@example.net";
  EXPECT_FALSE(c.email.Mail());
  c.email.HdrSubject = "Feedback";
  c.email.EmailFiles = {"C:\\no\\such\\logs.zip"};
  EXPECT_FALSE(c.email.Mail());
  EXPECT_NE(c.email.ErrorText().find("C:\\no\\such\\logs.zip"), std::string::npos);
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(c.events.size(), 1u) << "only the open was reported";
  EXPECT_TRUE(peer.Log().empty()) << peer.Log()[0];
}

// Abort drops the session at once: no event follows, nothing is delivered, and the same client
// can open a new session afterwards.
TEST(SmtpClient, AbortInTheMiddleOfASession) {
  SmtpPeer peer("slow-data", "smtp_client_abort");
  ASSERT_TRUE(peer.ok());
  Client c;
  c.email.Host = peer.Address();
  Address(c.email, "me@example.org", "support@example.com");
  ASSERT_TRUE(c.email.Open());
  ASSERT_EQ(c.Next().error, 0);
  ASSERT_TRUE(c.email.Mail());
  // The server holds its answer to the message; abort while it waits.
  ASSERT_TRUE(PumpUntil([&] { return peer.WaitForLog("DATA held", 0); }, 10000));
  c.email.Abort();
  EXPECT_FALSE(c.email.Connected());
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(c.events.size(), 1u) << "an aborted request reports nothing";
  EXPECT_TRUE(peer.Kept().empty());

  // Abort while resolving and connecting, then a whole session on the same client.
  c.email.Host = "localhost:" + std::to_string(peer.port());
  ASSERT_TRUE(c.email.Open());
  c.email.Abort();
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(c.events.size(), 1u);
  SmtpPeer good("ok", "smtp_client_after_abort");
  ASSERT_TRUE(good.ok());
  c.email.Host = good.Address();
  ASSERT_TRUE(c.email.Open());
  ASSERT_EQ(c.Next().error, 0);
  ASSERT_TRUE(c.email.Mail());
  ASSERT_EQ(c.Next().error, 0);
  EXPECT_EQ(good.Kept().size(), 1u);
}

}  // namespace
}  // namespace support
