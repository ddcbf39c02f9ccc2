/*
 * Runs the Python mail server and the mail checker as host programs beside the Windows tests under
 * Wine, and talks to them through files alone. Each use gets a new folder, where a config or
 * request file is written before the program starts. The port or facts file that then appears
 * tells that the program is ready or done. Paths handed to the scripts are host paths, while file
 * access from here goes through the Z: drive.
 */
#include "smtp_peer_win.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace support::testing {
namespace {

// Starts a host program (Wine runs it natively). Its arguments must hold no blanks; it cannot be
// waited for, so it reports through files.
bool StartHostProgram(const std::string& cmdline) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a pointer to a writable command line, so it gets a copy of its own.
  std::string cmd = cmdline;
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // Only handles that were really given back are closed. Closing them does not end the program.
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  return true;
}

bool WaitForFile(const std::string& win_path, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  while (GetFileAttributesA(win_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // The unsigned difference stays right even when the tick counter wraps round to zero.
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(20);
  }
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

}  // namespace

std::string PrefixName() {
  const char* p = std::getenv("SUITE_PREFIX");
  return p ? p : "nt";
}

// Wine maps Z: to the root of the host's file system. The slashes can stay, as Windows file calls
// accept them.
std::string HostToWin(const std::string& host_path) {
  return "Z:" + host_path;
}

std::string WinToHost(const std::string& win_path) {
  std::string p = win_path;
  // Only the Z: drive has a plain host path: "Z:\a\b" becomes "/a/b", while another drive keeps
  // its letter.
  if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':') p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// A file that cannot be opened reads as an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string NewWorkDir(const std::string& tag) {
  static int counter = 0;
  // The result is ignored because the folder may exist already.
  CreateDirectoryA(HostToWin(SUPPORT_WORK_DIR).c_str(), nullptr);
  // Process ids repeat between runs: a folder left by an earlier run is never reused (its stop
  // and port files would fool the next server).
  for (;;) {
    std::string dir = std::string(SUPPORT_WORK_DIR) + "/" + tag + "-" + PrefixName() + "-" +
                      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    if (CreateDirectoryA(HostToWin(dir).c_str(), nullptr)) return dir;
  }
}

SmtpPeer::SmtpPeer(const std::string& mode, const std::string& name) {
  dir_ = NewWorkDir("smtp");
  const char* art = std::getenv("SUITE_ARTIFACTS");
  // Either source is a Windows path by now, so both take the same way back to a host path.
  std::string maildir = WinToHost(art ? art : HostToWin(SUPPORT_WORK_DIR)) + "/mail";
  WriteWholeFile(HostToWin(dir_ + "/config"), "mode=" + mode + "\nmaildir=" + maildir +
                                                  "\nname=" + name + "." + PrefixName() +
                                                  "\nready=" + dir_ + "/port\nlog=" + dir_ +
                                                  "/log\nstop=" + dir_ + "/stop\nlifetime=240\n");
  // The log exists before the server starts, so reading it early gives no lines.
  WriteWholeFile(HostToWin(dir_ + "/log"), "");
  if (!StartHostProgram("/usr/bin/python3 " SUPPORT_TEST_DIR "/smtp_peer.py " + dir_ + "/config"))
    return;
  // The server writes its port number to this file, so its appearance also means that it is ready.
  // On either early return the port is never set.
  if (!WaitForFile(HostToWin(dir_ + "/port"), 30000)) return;
  port_ = std::atoi(ReadWholeFile(HostToWin(dir_ + "/port")).c_str());
}

SmtpPeer::~SmtpPeer() {
  Stop();
}

void SmtpPeer::Stop() {
  // A test may stop the server itself; the destructor's call then does nothing.
  if (stopped_) return;
  stopped_ = true;
  WriteWholeFile(HostToWin(dir_ + "/stop"), "");
  Sleep(200);  // the server notices within 50 ms and closes its port
}

std::vector<std::string> SmtpPeer::Log() const {
  return SplitLines(ReadWholeFile(HostToWin(dir_ + "/log")));
}

std::vector<std::string> SmtpPeer::Kept() const {
  std::vector<std::string> out;
  for (const std::string& l : Log())
    if (l.rfind("DATA /", 0) == 0) out.push_back(l.substr(5));
  return out;
}

bool SmtpPeer::WaitForLog(const std::string& prefix, DWORD timeout_ms) const {
  DWORD start = GetTickCount();
  // The log is read before the clock is checked, so a time-out of 0 still looks at least once.
  // Lines written before the call count too.
  for (;;) {
    for (const std::string& l : Log())
      if (l.rfind(prefix, 0) == 0) return true;
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(20);
  }
}

MailFacts CheckMail(const std::string& eml, const std::string& password) {
  std::string dir = NewWorkDir("check");
  WriteWholeFile(HostToWin(dir + "/request"), "eml=" + eml + "\nworkdir=" + dir +
                                                  "/work\npassword=" + password +
                                                  "\nresult=" + dir + "/facts\n");
  // If the start fails or no facts appear within 60 seconds, the result has no rows, so a caller's
  // comparison with expected values fails.
  if (!StartHostProgram("/usr/bin/python3 " SUPPORT_TEST_DIR "/mail_check.py " + dir +
                        "/request") ||
      !WaitForFile(HostToWin(dir + "/facts"), 60000))
    return MailFacts{};
  return MailFacts::Parse(ReadWholeFile(HostToWin(dir + "/facts")));
}

}  // namespace support::testing
