/*
 * Finds windows by polling and enumeration, then works on them with window messages, which reach
 * across the process border. WaitFor is the common polling loop; the finders hand a search record
 * to an enumeration callback that stops at the first match. Texts travel as wide characters and
 * are narrowed at the end, under a time limit in GetText so that a hung program cannot block the
 * test. The message box watcher runs these same functions on its own thread and shares only the
 * stop flag and the locked list of seen boxes with the test. Screenshots are copied from the
 * screen itself, so a window has to be uncovered to be captured whole.
 */
#include "ui_driver.h"

#include <tlhelp32.h>

#include <cstdlib>
#include <map>
#include <mutex>  // std::lock_guard

#include "png_writer.h"

namespace harness {

// The process held so far is ended first, as its handles would otherwise be lost. Clearing o
// leaves one owner, so the handles are closed once.
Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    Kill();
    info_ = o.info_;
    o.info_ = {};
  }
  return *this;
}

Process::~Process() { Kill(); }

Process Process::Start(const std::string& cmdline, const std::string& cwd) {
  Process p;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // CreateProcessA takes a writable buffer, so it gets a copy and the caller's string stays as it
  // is.
  std::string cmd = cmdline;
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      cwd.empty() ? nullptr : cwd.c_str(), &si, &p.info_)) {
    p.info_ = {};
  }
  return p;
}

// On a time-out *code is left untouched. The handles stay open after an exit, so Wait can be
// called again.
bool Process::Wait(DWORD timeout_ms, DWORD* code) {
  if (!info_.hProcess) return false;
  if (WaitForSingleObject(info_.hProcess, timeout_ms) != WAIT_OBJECT_0) return false;
  if (code) GetExitCodeProcess(info_.hProcess, code);
  return true;
}

void Process::Kill() {
  if (!info_.hProcess) return;
  if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(info_.hProcess, 255);
    // TerminateProcess only starts the ending. This wait gives the process up to five seconds to
    // be gone, so that files it held are normally free for the next test.
    WaitForSingleObject(info_.hProcess, 5000);
  }
  CloseHandle(info_.hProcess);
  CloseHandle(info_.hThread);
  info_ = {};
}

HWND WaitFor(const std::function<HWND()>& pred, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND h = pred()) return h;
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32
    // ms. The test comes after pred, so even a time-out of 0 makes one attempt.
    if (GetTickCount() - start >= timeout_ms) return nullptr;
    Sleep(50);
  }
}

namespace {

struct TopSearch {
  DWORD pid;
  const char* cls;
  const char* title;
  HWND found;
};

// TRUE goes on to the next window, FALSE ends the enumeration with this one as the result. The
// title is compared last because reading it sends messages to the other process and may wait for
// it.
BOOL CALLBACK TopProc(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<TopSearch*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (s->pid && pid != s->pid) return TRUE;
  if (!IsWindowVisible(h)) return TRUE;
  char cls[256] = "";
  GetClassNameA(h, cls, sizeof cls);
  if (s->cls && lstrcmpiA(cls, s->cls) != 0) return TRUE;
  if (s->title && GetText(h).find(s->title) == std::string::npos) return TRUE;
  s->found = h;
  return FALSE;
}

// A nonzero id selects the search by id and leaves cls and text unused; 0 selects the search by
// class and text.
struct ChildSearch {
  const char* cls;
  const char* text;
  int id;
  HWND found;
};

BOOL CALLBACK ChildProc(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<ChildSearch*>(lp);
  if (s->id) {
    if (GetDlgCtrlID(h) != s->id) return TRUE;
  } else {
    char cls[256] = "";
    GetClassNameA(h, cls, sizeof cls);
    if (s->cls && lstrcmpiA(cls, s->cls) != 0) return TRUE;
    if (s->text && GetText(h) != s->text) return TRUE;
  }
  s->found = h;
  return FALSE;
}

}  // namespace

HWND FindTopWindow(DWORD pid, const char* cls, const char* title) {
  TopSearch s{pid, cls, title, nullptr};
  EnumWindows(TopProc, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitForTopWindow(DWORD pid, const char* cls, const char* title, DWORD timeout_ms) {
  return WaitFor([&] { return FindTopWindow(pid, cls, title); }, timeout_ms);
}

HWND FindControl(HWND parent, const char* cls, const char* text) {
  ChildSearch s{cls, text, 0, nullptr};
  EnumChildWindows(parent, ChildProc, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND FindControlById(HWND parent, int id) {
  ChildSearch s{nullptr, nullptr, id, nullptr};
  EnumChildWindows(parent, ChildProc, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

namespace {
std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted, so n is
  // exactly the size of the result.
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}
}  // namespace

// A window that does not answer the length request gives an empty string, the same as one without
// text.
std::string GetText(HWND hwnd) {
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len)) return {};
  // One more than the length, because WM_GETTEXT counts the terminator in the buffer size but not
  // in its result.
  std::wstring w(size_t(len) + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, w.size(), reinterpret_cast<LPARAM>(w.data()),
                      SMTO_ABORTIFHUNG, 5000, &got);
  w.resize(size_t(got));
  return Narrow(w);
}

void SetText(HWND hwnd, const std::string& text) {
  SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// The third state of a three-state box counts as not checked.
bool IsChecked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::vector<std::string> ListBoxItems(HWND listbox) {
  // Cross-process LB_GETTEXT in the A form comes back unconverted under Wine: ask for wide text.
  std::vector<std::string> items;
  // LB_ERR is -1, so a failed count skips the loop and gives an empty list.
  LRESULT n = SendMessageW(listbox, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    LRESULT len = SendMessageW(listbox, LB_GETTEXTLEN, WPARAM(i), 0);
    // Errors come back negative; without the clamp the cast to size_t would ask for a huge buffer.
    std::wstring w(size_t(len < 0 ? 0 : len) + 1, L'\0');
    LRESULT got = SendMessageW(listbox, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(w.data()));
    w.resize(size_t(got < 0 ? 0 : got));
    items.push_back(Narrow(w));
  }
  return items;
}

// thread_ is the last member declared and so the last initialised: Run finds the callback, the
// lock and the list ready.
MessageBoxAnswerer::MessageBoxAnswerer(DWORD pid, Answer answer)
    : pid_(pid), answer_(std::move(answer)), thread_([this] { Run(); }) {}

// The join has to end before the members go, since Run uses them. It waits for a round in
// progress, the answer callback included.
MessageBoxAnswerer::~MessageBoxAnswerer() {
  stop_ = true;
  thread_.join();
}

std::vector<MessageBoxAnswerer::Seen> MessageBoxAnswerer::seen() {
  std::lock_guard<Mutex> lock(mu_);
  return seen_;
}

void MessageBoxAnswerer::Run() {
  HWND last = nullptr;
  while (!stop_) {
    HWND box = FindTopWindow(pid_, "#32770", nullptr);
    // The press is posted, so an answered box can still be visible in the next round. Remembering
    // it keeps it from being recorded and answered twice.
    if (box && box != last) {
      // The text control of a message box has id 0xFFFF.
      Seen s{GetText(box), GetText(GetDlgItem(box, 0xFFFF))};
      {
        std::lock_guard<Mutex> lock(mu_);
        seen_.push_back(s);
      }
      // Called without the lock, so the callback may itself call seen().
      int id = answer_(s.caption, s.text);
      if (HWND b = GetDlgItem(box, id)) {
        Click(b);
      } else {
        // Without a button of that id, the box is sent the command such a button would have sent.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      }
      last = box;
    }
    Sleep(50);
  }
}

namespace {

BOOL CALLBACK CollectTop(HWND h, LPARAM lp) {
  if (IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

BOOL CALLBACK CollectTexts(HWND h, LPARAM lp) {
  std::string text = GetText(h);
  if (!text.empty()) *reinterpret_cast<std::string*>(lp) += " \"" + text + "\"";
  return TRUE;
}

}  // namespace

std::string DescribeRunning() {
  // Keyed by process id, which brings each window under its process and sorts the output by id.
  std::map<DWORD, std::string> lines;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
      lines[e.th32ProcessID] = std::to_string(e.th32ProcessID) + " " + e.szExeFile + "\n";
    CloseHandle(snap);
  }
  std::vector<HWND> tops;
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&tops));
  for (HWND h : tops) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    char cls[256] = "";
    GetClassNameA(h, cls, sizeof cls);
    std::string texts;
    EnumChildWindows(h, CollectTexts, reinterpret_cast<LPARAM>(&texts));
    std::string& line = lines[pid];
    // A process missing from the snapshot, for instance one started after it was taken, still gets
    // a heading for its windows.
    if (line.empty()) line = std::to_string(pid) + " (not listed)\n";
    line += "    [" + std::string(cls) + "] \"" + GetText(h) + "\"" + texts + "\n";
  }
  std::string out;
  for (const auto& l : lines) out += l.second;
  return out;
}

std::string ArtifactDir() {
  const char* env = std::getenv("SUITE_ARTIFACTS");
  std::string dir = env && *env ? env : "artifacts";
  // The result is ignored because the folder usually exists already. Only the last level of the
  // path is created.
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

bool SaveScreenshot(const std::string& png_path, HWND window) {
  RECT r{};
  if (window) {
    GetWindowRect(window, &r);
  } else {
    r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down
  bi.bmiHeader.biPlanes = 1;
  // At 32 bits a row is w * 4 bytes with no padding, so the copy below can run over all pixels
  // with a single index.
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch calls; the copy must be finished before the bits are read directly.
    GdiFlush();
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    const auto* src = static_cast<const uint8_t*>(bits);
    // The bitmap stores blue, green, red and an unused byte, PNG wants red first: pixel 2 reads
    // bytes 10, 9, 8 into 6, 7, 8.
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      rgb[i * 3] = src[i * 4 + 2];
      rgb[i * 3 + 1] = src[i * 4 + 1];
      rgb[i * 3 + 2] = src[i * 4];
    }
    ok = WritePng(png_path, uint32_t(w), uint32_t(h), rgb);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(mem, old);
    DeleteObject(bmp);
  }
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace harness
