/*
 * Turns the server's bytes into replies and answers them with the next command of the running
 * request. A Begin function sets the request and its first step; Received feeds the parser and
 * hands the replies to Reply, which queues the next line in output_ or ends the request through
 * Finish. Commands go out one at a time, each waiting for its reply. The outcome stays in
 * done_request_ and done_error_ until another request ends.
 */
#include "smtp_protocol.h"

namespace support {

bool TSmtpReplyParser::Feed(const char* p, size_t n, std::vector<TSmtpReply>* out) {
  if (failed_) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    if (c == '\n') {
      if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      std::string line;
      line.swap(partial_);
      if (!Line(line, out)) return !(failed_ = true);
      continue;
    }
    if (partial_.size() >= kMaxLine) return !(failed_ = true);
    partial_ += c;
  }
  return true;
}

// Adds one line to current_ and releases the reply at the line without a hyphen: "250-mx" then
// "250 OK" give one reply with two texts. A change of code in between, a code outside 200 to 599
// or too many lines fails; a bare "250" passes with an empty text.
bool TSmtpReplyParser::Line(const std::string& line, std::vector<TSmtpReply>* out) {
  if (line.size() < 3) return false;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (line[size_t(i)] < '0' || line[size_t(i)] > '9') return false;
    code = code * 10 + (line[size_t(i)] - '0');
  }
  if (code < 200 || code > 599) return false;
  bool more = line.size() > 3 && line[3] == '-';
  if (line.size() > 3 && line[3] != '-' && line[3] != ' ') return false;
  if (in_reply_ && code != current_.code) return false;
  if (current_.lines.size() >= kMaxLines) return false;
  current_.code = code;
  current_.lines.push_back(line.size() > 4 ? line.substr(4) : "");
  in_reply_ = more;
  if (!more) {
    out->push_back(std::move(current_));
    current_ = TSmtpReply();
  }
  return true;
}

void TSmtpProtocol::BeginOpen(const std::string& domain) {
  Reset();
  domain_ = domain;
  request_ = kSmtpOpen;
  step_ = kGreeting;
}

void TSmtpProtocol::BeginMail(const std::string& from, const std::vector<std::string>& recipients,
                              std::string data) {
  request_ = kSmtpMail;
  recipients_ = recipients;
  next_rcpt_ = 0;
  data_ = std::move(data);
  step_ = kMailFrom;
  Send("MAIL FROM:<" + from + ">");
}

void TSmtpProtocol::BeginQuit() {
  request_ = kSmtpQuit;
  step_ = kQuitting;
  Send("QUIT");
}

// Leaves done_request_, done_error_ and last_ alone, so the outcome can still be read after the
// connection is dropped.
void TSmtpProtocol::Reset() {
  parser_.Reset();
  step_ = kIdle;
  request_ = kSmtpNone;
  output_.clear();
  data_.clear();
}

bool TSmtpProtocol::Finish(int error) {
  done_request_ = request_;
  done_error_ = error;
  request_ = kSmtpNone;
  step_ = kIdle;
  data_.clear();
  return true;
}

bool TSmtpProtocol::Received(const char* p, size_t n) {
  std::vector<TSmtpReply> replies;
  bool ok = parser_.Feed(p, n, &replies);
  for (const TSmtpReply& r : replies) {
    last_ = r;
    if (request_ != kSmtpNone && Reply(r)) return true;
  }
  // Good replies ahead of the bad bytes count first, and if one of them ends the request, that
  // outcome stands.
  if (!ok && request_ != kSmtpNone) return Finish(kSmtpErrBadReply);
  return false;
}

bool TSmtpProtocol::Closed() {
  if (request_ == kSmtpNone) return false;
  // After QUIT the server may close before its answer arrives: the session ended as asked.
  return Finish(request_ == kSmtpQuit ? 0 : kSmtpErrClosed);
}

// One reply for the running request; true when it ended the request.
bool TSmtpProtocol::Reply(const TSmtpReply& r) {
  switch (step_) {
    case kGreeting:
      if (r.code != 220) return Finish(r.code);
      step_ = kEhlo;
      Send("EHLO " + domain_);
      return false;
    case kEhlo:
      if (r.code == 250) return Finish(0);
      if (r.code >= 500) {
        step_ = kHelo;
        Send("HELO " + domain_);
        return false;
      }
      return Finish(r.code);
    case kHelo:
      return Finish(r.code == 250 ? 0 : r.code);
    case kMailFrom:
      if (r.code != 250) return Finish(r.code);
      if (recipients_.empty()) return Finish(kSmtpErrBadReply);
      step_ = kRcptTo;
      Send("RCPT TO:<" + recipients_[next_rcpt_++] + ">");
      return false;
    case kRcptTo:
      if (r.code != 250 && r.code != 251) return Finish(r.code);
      // With two recipients next_rcpt_ is 1 at the first reply here, so the second address is
      // sent; at the next reply it is 2 and DATA follows.
      if (next_rcpt_ < recipients_.size()) {
        Send("RCPT TO:<" + recipients_[next_rcpt_++] + ">");
      } else {
        step_ = kData;
        Send("DATA");
      }
      return false;
    case kData:
      if (r.code != 354) return Finish(r.code);
      step_ = kBody;
      // data_ already ends with the end marker, so it bypasses Send, which would add another CR
      // LF.
      output_ += data_;
      data_.clear();
      return false;
    case kBody:
      return Finish(r.code == 250 ? 0 : r.code);
    case kQuitting:
      return Finish(r.code == 221 ? 0 : r.code);
    case kIdle:
      break;
  }
  return false;
}

}  // namespace support
