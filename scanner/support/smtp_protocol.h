// The SMTP dialogue of the support mail, without a socket: the connection feeds it the server's
// bytes and sends what it queues. One request runs at a time:
//
//   open  greeting (220), EHLO (HELO when the server refuses EHLO)   reported as kSmtpOpen (8)
//   mail  MAIL FROM, RCPT TO for each recipient, DATA, the message    reported as kSmtpMail (9)
//   quit  QUIT (221)                                                  reported as kSmtpQuit (6)
//
// A request ends with an error word: 0 on success, the server's reply code when it refuses
// (4xx, 5xx or an unexpected code), kSmtpErrBadReply for a reply that is not SMTP, and
// kSmtpErrClosed when the server drops the connection in the middle of a request.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace support {

enum TSmtpRequest : int { kSmtpNone = -1, kSmtpQuit = 6, kSmtpOpen = 8, kSmtpMail = 9 };

constexpr int kSmtpErrBadReply = 1;
// The client failed on its side (out of memory while handling the session).
constexpr int kSmtpErrFailed = 2;
// The value of the system's "connection reset" error, so that callers see one code for a drop.
constexpr int kSmtpErrClosed = 10054;

struct TSmtpReply {
  int code = 0;
  std::vector<std::string> lines;  // text after the code, one per reply line
};

// Splits the server's bytes into replies; multi-line replies ("250-...", then "250 ...") become
// one reply.
class TSmtpReplyParser {
 public:
  static constexpr size_t kMaxLine = 4096;
  static constexpr size_t kMaxLines = 256;
  // False when the bytes are not SMTP replies; the parser then stays failed.
  bool Feed(const char* p, size_t n, std::vector<TSmtpReply>* out);
  void Reset() { *this = TSmtpReplyParser(); }

 private:
  bool Line(const std::string& line, std::vector<TSmtpReply>* out);
  std::string partial_;
  TSmtpReply current_;
  bool in_reply_ = false;
  bool failed_ = false;
};

class TSmtpProtocol {
 public:
  // The connection is up: wait for the greeting and introduce ourselves as `domain`.
  void BeginOpen(const std::string& domain);
  // `data` is the message as DotStuffForData made it (ends with "." CR LF).
  void BeginMail(const std::string& from, const std::vector<std::string>& recipients,
                 std::string data);
  void BeginQuit();
  // Forgets any running request (the connection was dropped on purpose).
  void Reset();

  // Bytes from the server. True when the running request has just ended (see done_*).
  bool Received(const char* p, size_t n);
  // The server closed the connection. True when that ended a running request.
  bool Closed();

  // Bytes waiting to be sent; the connection takes them out.
  std::string& output() { return output_; }
  bool busy() const { return request_ != kSmtpNone; }
  int request() const { return request_; }
  // The request that ended last and its error word.
  int done_request() const { return done_request_; }
  int done_error() const { return done_error_; }
  // The server's last reply, for messages.
  const TSmtpReply& last_reply() const { return last_; }

 private:
  enum Step { kIdle, kGreeting, kEhlo, kHelo, kMailFrom, kRcptTo, kData, kBody, kQuitting };
  bool Reply(const TSmtpReply& r);
  bool Finish(int error);
  void Send(const std::string& line) { output_ += line + "\r\n"; }

  TSmtpReplyParser parser_;
  Step step_ = kIdle;
  int request_ = kSmtpNone;
  int done_request_ = kSmtpNone;
  int done_error_ = 0;
  std::string domain_;
  std::vector<std::string> recipients_;
  size_t next_rcpt_ = 0;
  std::string data_;
  std::string output_;
  TSmtpReply last_;
};

}  // namespace support
