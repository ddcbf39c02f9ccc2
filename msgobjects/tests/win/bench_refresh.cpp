// Benchmark: a folder of generated message files, and the time a filter's Refresh takes to fill
// a real list view from it, split into the time spent inside the list view's window procedure
// (the host's control) and the rest (the library's own time).
//   zlmsg_bench make FOLDER COUNT         writes COUNT message files
//   zlmsg_bench refresh FOLDER [quiet]    prints "files N refresh_ms T listview_ms L library_ms B
//                                         cpu_ms C"; quiet: the host turns redraw off and sizes
//                                         the list for the folder's files before the refresh
//   zlmsg_bench message FILE [OUT]        one message opened through COM, then saved as text to
//                                         OUT: prints "open_ms T open_cpu_ms C save_ms S
//                                         save_cpu_ms C" (wall clock and process CPU)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_clock.h"
#include "test_support.h"
#include "zlmsg.h"

using namespace zltest;

namespace {

using zlbench::CpuMs;
using zlbench::Now;

// Milliseconds inside the list view's window procedure, less the display requests that it
// passes back to the messages through the host (those are the library's time).
double g_listview_ms = 0, g_dispinfo_ms = 0;
WNDPROC g_listview_proc = nullptr;

LRESULT CALLBACK TimedListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  double t0 = Now();
  LRESULT r = CallWindowProcA(g_listview_proc, hwnd, msg, wp, lp);
  g_listview_ms += Now() - t0;
  return r;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_DELETEITEM) {
    if (auto* m = reinterpret_cast<IMsgObject*>(reinterpret_cast<NMLISTVIEW*>(lp)->lParam))
      m->Release();
    return 0;
  }
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_GETDISPINFOA) {
    auto* info = reinterpret_cast<NMLVDISPINFOA*>(lp);
    double t0 = Now();
    if (auto* m = reinterpret_cast<IMsgObject*>(info->item.lParam)) m->GetDispInfo(info);
    g_dispinfo_ms += Now() - t0;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

int CountFiles(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*.Zl???").c_str(), &found);
  int n = 0;
  if (find == INVALID_HANDLE_VALUE) return 0;
  do n += !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  while (FindNextFileA(find, &found));
  FindClose(find);
  return n;
}

int Make(const std::string& folder, int count) {
  CreateDirectoryA(folder.c_str(), nullptr);
  static const char* const kExt[] = {"ZLTIP", "ZLPRD", "ZLUPG", "ZLUPD", "ZLNEW"};
  for (int i = 0; i < count; ++i) {
    MessageFields fields;
    std::string id = std::to_string(i + 1), subject = "Message number " + id;
    fields.id = id.c_str();
    fields.subject = subject.c_str();
    fields.body = "A paragraph of text for the body of a generated message.\r\nAnd a second line.";
    fields.links = {{1, "More"}};
    char name[64];
    std::snprintf(name, sizeof name, "\\2001%02d%02d%02d%02d%02d%03d.%s", 1 + i / 2800 % 12,
                  1 + i / 100 % 28, i / 60 % 24, i % 60, i * 7 % 60, i % 1000, kExt[i % 5]);
    if (!WriteMessage(folder + name, fields)) return 2;
  }
  return 0;
}

int Refresh(const std::string& folder, bool quiet) {
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZlmsgBenchHost";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr,
                              nullptr, wc.hInstance, nullptr);
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 600,
                              400, host, nullptr, wc.hInstance, nullptr);
  IMsgFilter* filter = nullptr;
  if (!list || FAILED(CoCreateInstance(CLSID_WhatsNewFilter, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IMsgFilter, reinterpret_cast<void**>(&filter)))) {
    std::fprintf(stderr, "zlmsg_bench: no list view or the library is not registered\n");
    return 2;
  }
  ShowWindow(host, SW_SHOWNORMAL);
  UpdateWindow(host);
  g_listview_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TimedListProc)));
  filter->SetFolder(folder.c_str());
  filter->InitColumns(list);
  int files = quiet ? CountFiles(folder) : 0;  // the host's own look at the folder, not timed
  g_listview_ms = g_dispinfo_ms = 0;
  double cpu0 = CpuMs(), t0 = Now();
  if (quiet) {
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LVM_SETITEMCOUNT, WPARAM(files), 0);
  }
  filter->Refresh(list);
  if (quiet) SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  double ms = Now() - t0, cpu = CpuMs() - cpu0;
  double listview = g_listview_ms - g_dispinfo_ms;
  std::printf("files %ld refresh_ms %.1f listview_ms %.1f library_ms %.1f cpu_ms %.1f\n",
              long(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)), ms, listview, ms - listview, cpu);
  DestroyWindow(host);
  filter->Release();
  CoUninitialize();
  return 0;
}

// One large message: Open (a load of the whole file) and SaveAsText, each timed on its own.
int OneMessage(const std::string& path, const char* out) {
  CoInitialize(nullptr);
  IMsgObject* m = nullptr;
  if (FAILED(CoCreateInstance(CLSID_MsgObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMsgObject,
                              reinterpret_cast<void**>(&m)))) {
    std::fprintf(stderr, "zlmsg_bench: the library is not registered\n");
    return 2;
  }
  double t0 = Now(), cpu0 = CpuMs();
  HRESULT opened = m->Open(path.c_str(), FALSE);
  double open_ms = Now() - t0, open_cpu = CpuMs() - cpu0;
  double save_ms = 0, save_cpu = 0;
  HRESULT saved = S_OK;
  if (out) {
    t0 = Now();
    cpu0 = CpuMs();
    saved = m->SaveAsText(out);
    save_ms = Now() - t0;
    save_cpu = CpuMs() - cpu0;
  }
  m->Release();
  CoUninitialize();
  if (opened != S_OK || saved != S_OK) {
    std::fprintf(stderr, "zlmsg_bench: Open 0x%08lX, SaveAsText 0x%08lX\n",
                 static_cast<unsigned long>(opened), static_cast<unsigned long>(saved));
    return 1;
  }
  std::printf("open_ms %.1f open_cpu_ms %.1f save_ms %.1f save_cpu_ms %.1f\n", open_ms, open_cpu,
              save_ms, save_cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "make") return Make(argv[2], std::atoi(argv[3]));
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "refresh")
    return Refresh(argv[2], argc == 4 && std::string(argv[3]) == "quiet");
  if ((argc == 3 || argc == 4) && std::string(argv[1]) == "message")
    return OneMessage(argv[2], argc == 4 ? argv[3] : nullptr);
  std::fprintf(
      stderr,
      "usage: zlmsg_bench make FOLDER COUNT | refresh FOLDER [quiet] | message FILE [OUT]\n");
  return 2;
}
