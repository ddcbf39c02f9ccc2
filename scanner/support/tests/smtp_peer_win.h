// The real mail server of the Windows tests (tests/smtp_peer.py on Python's aiosmtpd), started on
// loopback as a host program and stopped again by the test, and the mail checker
// (tests/mail_check.py) run over a kept message. Every message the server receives is kept as an
// .eml file under the build's artifacts/mail/ folder.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "mail_check.h"

namespace support::testing {

// "win98" or "nt", from the test's environment.
std::string PrefixName();
// A host path (/...) as this program opens it (Z:/...), and back.
std::string HostToWin(const std::string& host_path);
std::string WinToHost(const std::string& win_path);
// A fresh folder of the host's file system for one test's work files (host path).
std::string NewWorkDir(const std::string& tag);

class SmtpPeer {
 public:
  // mode: see smtp_peer.py (ok, reject-mail, close-after-data, silent ...). name: prefix of the
  // kept files.
  SmtpPeer(const std::string& mode, const std::string& name);
  ~SmtpPeer();
  SmtpPeer(const SmtpPeer&) = delete;
  SmtpPeer& operator=(const SmtpPeer&) = delete;
  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // What the server saw: "MAIL addr", "RCPT addr", "DATA host path of the kept .eml".
  std::vector<std::string> Log() const;
  // The kept messages (host paths), in arrival order.
  std::vector<std::string> Kept() const;
  // Waits until the log holds a line starting with `prefix`.
  bool WaitForLog(const std::string& prefix, DWORD timeout_ms = 10000) const;
  void Stop();

 private:
  std::string dir_;  // host path
  int port_ = 0;
  bool stopped_ = false;
};

// Runs the mail checker over a kept message (host path); suspect archives open with password.
MailFacts CheckMail(const std::string& eml, const std::string& password);

// Lets this thread's window messages run until done() or the time is up; false on time-out.
template <typename Pred>
bool PumpUntil(Pred done, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  while (!done()) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) break;
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(5);
  }
  return true;
}

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace support::testing
