// The SMTP client of the support mail, over Winsock: every request runs asynchronously through
// window messages of the calling (window) thread and ends with OnRequestDone(request, error).
//
//   TSmtpCli email;
//   email.Host = "mail.example.org";        // or "mail.example.org:587", or an IP address
//   email.OnRequestDone = [&](int request, int error) { ... };
//   email.Open();   // resolve, connect, greeting, EHLO       -> kSmtpOpen (8)
//   email.Mail();   // envelope, recipients, the message      -> kSmtpMail (9)
//   email.Quit();   //                                        -> kSmtpQuit (6)
//   email.Abort();  // drops the connection at once, no event
//
// A request that waits longer than Timeout without a byte from the server (and without a byte
// sent) ends with WSAETIMEDOUT: a server that accepts the connection but never greets, or stops
// answering, does not hold the caller for ever.
//
// The error word is 0 on success, the server's reply code when it refuses, a Winsock error code
// (host not found, connection refused ...) or one of the codes of smtp_protocol.h. A request that
// cannot even start returns false at once (ErrorText() says why) and reports nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "smtp_protocol.h"

namespace support {

class TSmtpCli {
 public:
  using RequestDoneEvent = std::function<void(int request, int error)>;

  TSmtpCli();
  ~TSmtpCli();
  TSmtpCli(const TSmtpCli&) = delete;
  TSmtpCli& operator=(const TSmtpCli&) = delete;

  std::string Host;           // host name or address, optionally followed by ":port"
  std::string Port = "smtp";  // service name or number, used when Host names no port
  std::string SignOn;         // name given with EHLO; empty: this computer's name
  std::string FromName;       // envelope sender
  std::string HdrFrom, HdrReplyTo, HdrSender, HdrSubject, HdrTo;
  std::vector<std::string> RcptName;     // envelope recipients
  std::vector<std::string> MailMessage;  // the plain-text body, one line each
  std::vector<std::string> EmailFiles;   // attachments
  std::string CharSet;                   // of the text; set to the system's ANSI code page
  unsigned Timeout = 60000;              // milliseconds without a reply before a request fails
  RequestDoneEvent OnRequestDone;

  bool Open();
  bool Mail();
  bool Quit();
  void Abort();

  bool Connected() const;
  const std::string& ErrorText() const;
  // The server's last reply line(s), joined, for messages and tests.
  std::string LastResponse() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace support
