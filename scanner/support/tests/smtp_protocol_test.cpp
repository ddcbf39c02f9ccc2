// The SMTP dialogue against scripted server replies: the three requests, multi-line replies,
// replies split at any byte, the HELO fall-back, refusals, drops and replies that are not SMTP.
#include "smtp_protocol.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace support {
namespace {

// Feeds `reply` to the protocol in pieces of `chunk` bytes; returns whether a request ended.
bool Feed(TSmtpProtocol& p, const std::string& reply, size_t chunk = 1000) {
  // Feeding goes on after the request has ended, so that a second end reported for the same reply
  // is caught as well.
  bool done = false;
  for (size_t i = 0; i < reply.size(); i += chunk) {
    // The last piece is cut to what is left: "250 OK\r\n" has 8 bytes, so with a chunk of 7 it
    // arrives as 7 bytes and then 1.
    bool d = p.Received(reply.data() + i, std::min(chunk, reply.size() - i));
    EXPECT_FALSE(done && d) << "two ends for one request";
    done = done || d;
  }
  return done;
}

// The swap empties the protocol's output, so each call returns just what was queued since the one
// before, and "" proves that nothing was.
std::string Take(TSmtpProtocol& p) {
  std::string s;
  s.swap(p.output());
  return s;
}

TEST(SmtpProtocol, WholeSessionAtEveryChunkSize) {
  // Size 1 splits inside the code and between CR and LF; 1000 hands over each reply whole.
  for (size_t chunk : {size_t(1), size_t(2), size_t(7), size_t(1000)}) {
    SCOPED_TRACE(chunk);
    TSmtpProtocol p;
    p.BeginOpen("client.test");
    // In SMTP the server speaks first, so nothing may go out before its greeting is complete.
    EXPECT_EQ(Take(p), "");
    // The hyphen in "220-" announces another line; EHLO is due after the line with "220 " and a
    // space.
    EXPECT_FALSE(Feed(p, "220-mail.test first\r\n220 ready\r\n", chunk));
    EXPECT_EQ(Take(p), "EHLO client.test\r\n");
    ASSERT_TRUE(Feed(p, "250-mail.test\r\n250-8BITMIME\r\n250 HELP\r\n", chunk));
    EXPECT_EQ(p.done_request(), kSmtpOpen);
    EXPECT_EQ(p.done_error(), 0);
    EXPECT_EQ(p.last_reply().lines.size(), 3u);

    // The body is passed with its dots already doubled and its closing dot line in place, and is
    // sent unchanged.
    p.BeginMail("me@x", {"a@y", "b@y"}, "Body\r\n..dot\r\n.\r\n");
    EXPECT_EQ(Take(p), "MAIL FROM:<me@x>\r\n");
    EXPECT_FALSE(Feed(p, "250 OK\r\n", chunk));
    EXPECT_EQ(Take(p), "RCPT TO:<a@y>\r\n");
    EXPECT_FALSE(Feed(p, "250 OK\r\n", chunk));
    EXPECT_EQ(Take(p), "RCPT TO:<b@y>\r\n");
    // 251 accepts a recipient just as 250 does.
    EXPECT_FALSE(Feed(p, "251 forwarded\r\n", chunk));
    EXPECT_EQ(Take(p), "DATA\r\n");
    EXPECT_FALSE(Feed(p, "354 go ahead\r\n", chunk));
    EXPECT_EQ(Take(p), "Body\r\n..dot\r\n.\r\n");
    ASSERT_TRUE(Feed(p, "250 queued\r\n", chunk));
    EXPECT_EQ(p.done_request(), kSmtpMail);
    EXPECT_EQ(p.done_error(), 0);

    p.BeginQuit();
    EXPECT_EQ(Take(p), "QUIT\r\n");
    ASSERT_TRUE(Feed(p, "221 bye\r\n", chunk));
    EXPECT_EQ(p.done_request(), kSmtpQuit);
    EXPECT_EQ(p.done_error(), 0);
    EXPECT_FALSE(p.busy());
  }
}

TEST(SmtpProtocol, HeloWhenEhloIsRefused) {
  TSmtpProtocol p;
  p.BeginOpen("c");
  Feed(p, "220 old server\n");  // bare LF line ends are accepted
  EXPECT_EQ(Take(p), "EHLO c\r\n");
  EXPECT_FALSE(Feed(p, "502 what?\r\n"));
  EXPECT_EQ(Take(p), "HELO c\r\n");
  ASSERT_TRUE(Feed(p, "250 hello\r\n"));
  EXPECT_EQ(p.done_error(), 0);
}

// Where the server says no, the request ends with its code.
TEST(SmtpProtocol, RefusalsEndTheRequestWithTheServersCode) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // after a successful open
    int request, error;
  } cases[] = {
      {"sender", {"550 no\r\n"}, kSmtpMail, 550},
      {"recipient", {"250 ok\r\n", "550 5.1.1 unknown\r\n"}, kSmtpMail, 550},
      {"second recipient", {"250 ok\r\n", "250 ok\r\n", "452 full\r\n"}, kSmtpMail, 452},
      {"data", {"250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "554 no data\r\n"}, kSmtpMail, 554},
      {"message",
       {"250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "552 too big\r\n"},
       kSmtpMail,
       552},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSmtpProtocol p;
    p.BeginOpen("c");
    Feed(p, "220 hi\r\n");
    ASSERT_TRUE(Feed(p, "250 hi\r\n"));
    // With two recipients the replies answer, in order, MAIL, the first RCPT, the second RCPT,
    // DATA and the message itself.
    p.BeginMail("me@x", {"a@y", "b@y"}, "x\r\n.\r\n");
    bool done = false;
    for (size_t i = 0; i < c.replies.size(); ++i) {
      done = Feed(p, c.replies[i]);
      // Just the last reply may end the request. For "second recipient" the results are false,
      // false, true: one refused recipient stops the whole mail before DATA.
      EXPECT_EQ(done, i + 1 == c.replies.size()) << "reply " << i;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(p.done_request(), c.request);
    EXPECT_EQ(p.done_error(), c.error);
  }
  TSmtpProtocol p;
  p.BeginOpen("c");
  ASSERT_TRUE(Feed(p, "554 go away\r\n"));
  EXPECT_EQ(p.done_request(), kSmtpOpen);
  EXPECT_EQ(p.done_error(), 554);
  // A refused greeting ends the open at once, with no EHLO queued.
  EXPECT_EQ(Take(p), "");
}

TEST(SmtpProtocol, RepliesThatAreNotSmtpEndTheRequest) {
  // In order: no code at all, a code cut short, a wrong separator, a code out of range, a code
  // that changes within one reply, and an empty line.
  for (const char* bad : {"HTTP/1.0 200 OK\r\n", "22\r\n", "220x\r\n", "999 what\r\n",
                          "250-a\r\n220 b\r\n", "\r\n"}) {
    TSmtpProtocol p;
    p.BeginOpen("c");
    ASSERT_TRUE(Feed(p, bad)) << bad;
    EXPECT_EQ(p.done_error(), kSmtpErrBadReply) << bad;
  }
  TSmtpProtocol p;
  p.BeginOpen("c");
  // The line has no end, so the parser must give up on length alone instead of waiting for more.
  EXPECT_TRUE(Feed(p, std::string(TSmtpReplyParser::kMaxLine + 1, '2')));
  EXPECT_EQ(p.done_error(), kSmtpErrBadReply);
}

TEST(SmtpProtocol, DroppedConnection) {
  TSmtpProtocol p;
  EXPECT_FALSE(p.Closed()) << "nothing running, nothing to report";
  p.BeginOpen("c");
  Feed(p, "220 hi\r\n");
  ASSERT_TRUE(p.Closed());
  EXPECT_EQ(p.done_request(), kSmtpOpen);
  EXPECT_EQ(p.done_error(), kSmtpErrClosed);
  // A close right after QUIT ends the session as asked.
  p.BeginQuit();
  // The same drop that failed the open counts as success here, without a 221 reply.
  ASSERT_TRUE(p.Closed());
  EXPECT_EQ(p.done_request(), kSmtpQuit);
  EXPECT_EQ(p.done_error(), 0);
}

}  // namespace
}  // namespace support
