// Winsock half of the SMTP client: name resolution with WSAAsyncGetHostByName, a non-blocking
// socket reporting through WSAAsyncSelect to a hidden window of its own, and the dialogue of
// smtp_protocol.cpp in between. Only Winsock 1.1 functions are used (WSOCK32.DLL, which every
// target system has; Windows 95 has no Winsock 2 without an update).
#include <winsock.h>
// After winsock.h.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "mail_message.h"
#include "platform/text_encoding.h"
#include "smtp_client.h"

namespace support {
namespace {

constexpr UINT kMsgResolved = WM_APP + 1;
constexpr UINT kMsgSocket = WM_APP + 2;
constexpr UINT kMsgDone = WM_APP + 3;
constexpr UINT_PTR kTimerReply = 1;
const char kWindowClass[] = "TarnexSmtpSocket";
constexpr u_short kSmtpPortFallback = 25;
constexpr size_t kSendChunk = 65536;

// Keeps only letters, digits, hyphens and dots of the host name, so that what follows EHLO is one
// word: "my_pc" gives "mypc". A failed call or a name with nothing left gives "localhost".
std::string ComputerName() {
  char name[256] = "";
  std::string out;
  if (gethostname(name, sizeof name) == 0)
    for (const char* p = name; *p; ++p)
      if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
          *p == '-' || *p == '.')
        out += *p;
  return out.empty() ? "localhost" : out;
}

// "name" or a decimal number; 0 when neither names a port.
u_short PortOf(const std::string& text) {
  if (text.empty()) return 0;
  if (text.find_first_not_of("0123456789") == std::string::npos) {
    // Five digits are enough for 65535 and keep strtol clear of overflow. "587" gives 587, while
    // "70000" passes here and is turned down by the range check below.
    if (text.size() > 5) return 0;
    long n = std::strtol(text.c_str(), nullptr, 10);
    return n > 0 && n <= 65535 ? u_short(n) : 0;
  }
  if (servent* s = getservbyname(text.c_str(), "tcp")) return ntohs(s->s_port);
  // Systems without a services table still know the mail port.
  return text == "smtp" ? kSmtpPortFallback : 0;
}

}  // namespace

// Holds a session through its phases: lookup (resolving set), connecting (sock open, opening still
// kSmtpOpen) and connected, when proto runs the dialogue. Drop leads from each of them back to no
// session. owner is a plain pointer, so the TSmtpCli has to outlive this object and stay at its
// address.
struct TSmtpCli::Impl {
  explicit Impl(TSmtpCli* o) : owner(o) {
    WSADATA wsa;
    wsa_ok = WSAStartup(MAKEWORD(1, 1), &wsa) == 0;
  }
  // Drop needs the window for its timer and socket calls, and Winsock for closing. So the window
  // goes after it and WSACleanup comes last, only when WSAStartup succeeded.
  ~Impl() {
    Drop();
    if (wnd) DestroyWindow(wnd);
    if (wsa_ok) WSACleanup();
  }

  bool MakeWindow();
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
  void Resolved(WPARAM wp, LPARAM lp);
  void SocketEvent(WPARAM wp, LPARAM lp);
  int Connect(u_long address);
  void Flush();
  void ReadAll();
  void Done(int request, int error);
  void Drop();
  // The request that is running (resolving, connecting or in the dialogue), or kSmtpNone.
  int Running() const { return opening != kSmtpNone ? opening : proto.request(); }
  // (Re)starts the wait for the server; stopped when no request runs.
  void Watch();
  void TimedOut();
  bool Fail(const std::string& why) {
    error_text = why;
    return false;
  }

  TSmtpCli* owner;
  bool wsa_ok = false;
  HWND wnd = nullptr;
  SOCKET sock = INVALID_SOCKET;
  HANDLE resolving = nullptr;
  // The asynchronous lookup writes here until it ends or is cancelled, so the buffer has to live
  // in the object and not on Open's stack.
  char host_buf[MAXGETHOSTSTRUCT];
  u_short port = 0;
  bool connected = false;
  int opening = kSmtpNone;  // kSmtpOpen while resolving and connecting
  unsigned generation = 0;  // events of an aborted session are ignored
  TSmtpProtocol proto;
  std::string out;
  size_t sent = 0;
  std::string error_text;
};

bool TSmtpCli::Impl::MakeWindow() {
  if (wnd) return true;
  HINSTANCE inst = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  if (!GetClassInfoA(inst, kWindowClass, &wc)) {
    wc.lpfnWndProc = Proc;
    wc.hInstance = inst;
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassA(&wc)) return false;
  }
  // A hidden top-level window: message-only windows do not exist on the oldest systems.
  wnd = CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
  if (!wnd) return false;
  SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

LRESULT CALLBACK TSmtpCli::Impl::Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrA(h, GWLP_USERDATA));
  if (!self || (msg != kMsgResolved && msg != kMsgSocket && msg != kMsgDone && msg != WM_TIMER))
    return DefWindowProcA(h, msg, wp, lp);
  // Nothing may unwind through the system's frames: a failure here ends the session, and the
  // request that was running reports it.
  try {
    switch (msg) {
      case kMsgResolved:
        self->Resolved(wp, lp);
        break;
      case kMsgSocket:
        self->SocketEvent(wp, lp);
        break;
      case WM_TIMER:
        if (wp == kTimerReply) self->TimedOut();
        break;
      case kMsgDone:
        // Delivered from the message loop, so a handler may start the next request or abort.
        if (unsigned(wp) == self->generation && self->owner->OnRequestDone)
          self->owner->OnRequestDone(int(short(LOWORD(lp))), int(HIWORD(lp)));
        break;
    }
  } catch (...) {
    // The running request is read before Drop clears it. When the exception came out of
    // OnRequestDone nothing is posted, as that request has already been reported.
    int request = msg == kMsgDone ? kSmtpNone : self->Running();
    self->Drop();
    if (request != kSmtpNone) self->Done(request, kSmtpErrFailed);
  }
  return 0;
}

void TSmtpCli::Impl::Watch() {
  if (Running() == kSmtpNone) {
    KillTimer(wnd, kTimerReply);
    return;
  }
  // SetTimer with the same id restarts the period, so each call gives the server the full Timeout
  // again; a Timeout of 0 is passed on as 1.
  SetTimer(wnd, kTimerReply, owner->Timeout ? owner->Timeout : 1, nullptr);
}

void TSmtpCli::Impl::TimedOut() {
  KillTimer(wnd, kTimerReply);
  int request = Running();
  if (request == kSmtpNone) return;
  Drop();
  Done(request, WSAETIMEDOUT);
}

// Posts the outcome instead of calling the handler, so the callers can finish with their own state
// first. The request travels in the low word and the error in the high word: a mail that timed out
// is 9 and 10060. The generation goes along so that Proc can discard an outcome posted before an
// Abort or a new Open.
void TSmtpCli::Impl::Done(int request, int error) {
  KillTimer(wnd, kTimerReply);
  PostMessageA(wnd, kMsgDone, WPARAM(generation), MAKELPARAM(WORD(short(request)), WORD(error)));
}

// Closes whatever is open. Events already posted still arrive, unless the caller also moves
// to a new generation (Abort and Open do).
void TSmtpCli::Impl::Drop() {
  if (wnd) KillTimer(wnd, kTimerReply);
  if (resolving) {
    WSACancelAsyncRequest(resolving);
    resolving = nullptr;
  }
  if (sock != INVALID_SOCKET) {
    WSAAsyncSelect(sock, wnd, 0, 0);
    // Reset rather than a graceful close: the session is abandoned.
    linger l{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    closesocket(sock);
    sock = INVALID_SOCKET;
  }
  connected = false;
  opening = kSmtpNone;
  proto.Reset();
  out.clear();
  sent = 0;
}

// Starts the connection and returns 0 or a Winsock error; the outcome arrives later as FD_CONNECT.
// After an error the socket may still be open, so the callers run Drop.
int TSmtpCli::Impl::Connect(u_long address) {
  sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return WSAGetLastError();
  if (WSAAsyncSelect(sock, wnd, kMsgSocket, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0)
    return WSAGetLastError();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = address;
  if (connect(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == SOCKET_ERROR) {
    int e = WSAGetLastError();
    if (e != WSAEWOULDBLOCK) return e;
  }
  return 0;
}

void TSmtpCli::Impl::Resolved(WPARAM wp, LPARAM lp) {
  if (reinterpret_cast<HANDLE>(wp) != resolving) return;
  resolving = nullptr;
  int error = WSAGETASYNCERROR(lp);
  auto* h = reinterpret_cast<hostent*>(host_buf);
  if (!error && (h->h_addrtype != AF_INET || !h->h_addr_list || !h->h_addr_list[0]))
    error = WSANO_DATA;
  if (!error) {
    u_long address;
    memcpy(&address, h->h_addr_list[0], sizeof address);
    error = Connect(address);
  }
  if (error) {
    // Drop resets opening, so the request is kept aside for Done.
    int request = opening;
    Drop();
    Done(request, error);
  }
}

// Reads until recv has nothing more or reports the end, and feeds each piece to the protocol.
// Watch runs for each piece, so a slow reply that keeps arriving does not time out. Commands
// queued by the replies are sent by the Flush at the end of SocketEvent.
void TSmtpCli::Impl::ReadAll() {
  char buf[4096];
  for (;;) {
    int n = recv(sock, buf, sizeof buf, 0);
    if (n <= 0) return;
    Watch();
    if (proto.Received(buf, size_t(n))) {
      Done(proto.done_request(), proto.done_error());
      // The session is over once the server has answered QUIT.
      if (proto.done_request() == kSmtpQuit) {
        Drop();
        return;
      }
    }
    if (sock == INVALID_SOCKET) return;
  }
}

void TSmtpCli::Impl::SocketEvent(WPARAM wp, LPARAM lp) {
  if (SOCKET(wp) != sock || sock == INVALID_SOCKET) return;
  int event = WSAGETSELECTEVENT(lp), error = WSAGETSELECTERROR(lp);
  switch (event) {
    case FD_CONNECT:
      if (error) {
        int request = opening;
        Drop();
        Done(request, error);
        return;
      }
      connected = true;
      // Running() now takes the request from proto, where BeginOpen sets kSmtpOpen, so the open
      // request goes on without a gap. Nothing is sent yet, because the server greets first.
      opening = kSmtpNone;
      proto.BeginOpen(owner->SignOn.empty() ? ComputerName() : owner->SignOn);
      Watch();
      break;
    case FD_READ:
      ReadAll();
      break;
    case FD_WRITE:
      break;
    case FD_CLOSE: {
      // The last reply may still be in the socket's buffer, for example the 221 to QUIT, so it has
      // to be read before the close is judged.
      ReadAll();
      if (sock == INVALID_SOCKET) return;
      // Closed() clears the request, so it is read first; done_error() survives the Drop below. A
      // close while no request runs is not reported and shows only in Connected().
      int request = proto.request();
      bool ended = proto.Closed();
      Drop();
      // After QUIT a close, even a reset, ends the session as asked.
      if (ended) Done(request, request == kSmtpQuit || !error ? proto.done_error() : error);
      return;
    }
  }
  // One place sends for the events that get here: commands queued by a reply, and the rest of out
  // once FD_WRITE says there is room.
  Flush();
}

void TSmtpCli::Impl::Flush() {
  if (sock == INVALID_SOCKET || !connected) return;
  if (!proto.output().empty()) {
    if (sent == out.size()) {
      out.clear();
      sent = 0;
    }
    out += proto.output();
    proto.output().clear();
  }
  while (sent < out.size()) {
    int n = send(sock, out.data() + sent, int(std::min(kSendChunk, out.size() - sent)), 0);
    if (n == SOCKET_ERROR) {
      int e = WSAGetLastError();
      if (e == WSAEWOULDBLOCK) return;  // FD_WRITE follows when there is room again
      int request = proto.request();
      Drop();
      if (request != kSmtpNone) Done(request, e);
      return;
    }
    sent += size_t(n);
    Watch();
  }
  out.clear();
  sent = 0;
}

TSmtpCli::TSmtpCli() : CharSet(platform::AnsiCharsetName()), impl_(std::make_unique<Impl>(this)) {}
TSmtpCli::~TSmtpCli() = default;

bool TSmtpCli::Connected() const {
  return impl_->connected;
}

const std::string& TSmtpCli::ErrorText() const {
  return impl_->error_text;
}

// The code is repeated before each line's text: a 250 reply with the lines "mx" and "SIZE 1000"
// gives "250 mx 250 SIZE 1000". Before any reply the result is empty.
std::string TSmtpCli::LastResponse() const {
  const TSmtpReply& r = impl_->proto.last_reply();
  std::string s;
  for (const std::string& l : r.lines)
    s += (s.empty() ? "" : " ") + std::to_string(r.code) + " " + l;
  return s;
}

bool TSmtpCli::Open() {
  Impl& m = *impl_;
  if (!m.wsa_ok) return m.Fail("Windows Sockets are not available");
  if (m.connected || m.sock != INVALID_SOCKET || m.resolving)
    return m.Fail("a session is already open");
  if (Host.empty() || HasLineBreak(Host)) return m.Fail("no valid mail server name");
  std::string host = Host, port = Port;
  // Splits "mail.example.org:587" into host and port. A second colon is refused, which rules out
  // IPv6 addresses, and a trailing colon gives an empty port that PortOf turns into 0.
  size_t colon = host.find(':');
  if (colon != std::string::npos) {
    if (host.find(':', colon + 1) != std::string::npos) return m.Fail("no valid mail server name");
    port = host.substr(colon + 1);
    host.erase(colon);
  }
  m.port = PortOf(port);
  if (!m.port || host.empty()) return m.Fail("no valid mail server port");
  if (!m.MakeWindow()) return m.Fail("no window for the connection");
  m.Drop();
  ++m.generation;
  m.opening = kSmtpOpen;
  u_long address = inet_addr(host.c_str());
  if (address != INADDR_NONE) {
    int e = m.Connect(address);
    if (e) {
      m.Drop();
      return m.Fail("cannot connect (error " + std::to_string(e) + ")");
    }
    m.Watch();
    return true;
  }
  m.resolving =
      WSAAsyncGetHostByName(m.wnd, kMsgResolved, host.c_str(), m.host_buf, sizeof m.host_buf);
  if (!m.resolving) {
    int e = WSAGetLastError();
    m.Drop();
    return m.Fail("cannot look up the server (error " + std::to_string(e) + ")");
  }
  m.Watch();
  return true;
}

bool TSmtpCli::Mail() {
  Impl& m = *impl_;
  if (!m.connected || m.proto.busy()) return m.Fail("no open session");
  if (RcptName.empty()) return m.Fail("no recipient");
  // The sender and the recipients go into MAIL FROM and RCPT TO as they are, where a line break
  // would begin another command.
  if (HasLineBreak(FromName)) return m.Fail("the sender holds a line break");
  for (const std::string& r : RcptName)
    if (HasLineBreak(r)) return m.Fail("a recipient holds a line break");
  TMailMessage msg;
  msg.from = HdrFrom;
  msg.reply_to = HdrReplyTo;
  msg.sender = HdrSender;
  msg.to = HdrTo;
  msg.subject = HdrSubject;
  msg.lines = MailMessage;
  msg.attachments = EmailFiles;
  msg.charset = CharSet;
  // Composing comes before BeginMail, so an unreadable attachment or a bad header leaves the
  // session idle and ready for another request.
  try {
    std::string text;
    TMailResult r =
        ComposeMessage(msg, MailDateNow(), GetTickCount() ^ GetCurrentProcessId(), &text);
    if (!r.ok())
      return m.Fail(r.status == TMailStatus::kHeaderBreak
                        ? "the " + r.detail + " header holds a line break"
                        : "cannot read " + r.detail);
    m.proto.BeginMail(FromName, RcptName, DotStuffForData(text));
  } catch (const std::bad_alloc&) {
    // BeginMail marks the request as running before it copies the recipients; without the Reset a
    // failed copy would leave the session busy.
    m.proto.Reset();
    return m.Fail("not enough memory for the message");
  }
  m.Watch();
  // A send error in here does not change the result: it arrives through OnRequestDone.
  m.Flush();
  return true;
}

bool TSmtpCli::Quit() {
  Impl& m = *impl_;
  if (!m.connected || m.proto.busy()) return m.Fail("no open session");
  m.proto.BeginQuit();
  m.Watch();
  m.Flush();
  return true;
}

void TSmtpCli::Abort() {
  impl_->Drop();
  ++impl_->generation;
}

}  // namespace support
