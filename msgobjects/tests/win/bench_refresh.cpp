// Benchmark: a folder of generated message files, and the time a filter's Refresh takes to fill
// a list view from it (the library's own time, measured around the call).
//   zlmsg_bench make FOLDER COUNT     writes COUNT message files
//   zlmsg_bench refresh FOLDER        prints "files N refresh_ms T"
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support.h"
#include "zlmsg.h"

using namespace zltest;

namespace {

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_DELETEITEM) {
    if (auto* m = reinterpret_cast<IMsgObject*>(reinterpret_cast<NMLISTVIEW*>(lp)->lParam)) m->Release();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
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

int Refresh(const std::string& folder) {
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
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 600, 400, host,
                              nullptr, wc.hInstance, nullptr);
  IMsgFilter* filter = nullptr;
  if (!list || FAILED(CoCreateInstance(CLSID_WhatsNewFilter, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IMsgFilter, reinterpret_cast<void**>(&filter)))) {
    std::fprintf(stderr, "zlmsg_bench: no list view or the library is not registered\n");
    return 2;
  }
  filter->SetFolder(folder.c_str());
  filter->InitColumns(list);
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  filter->Refresh(list);
  QueryPerformanceCounter(&t1);
  double ms = double(t1.QuadPart - t0.QuadPart) * 1000.0 / double(freq.QuadPart);
  std::printf("files %ld refresh_ms %.1f\n", long(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)), ms);
  DestroyWindow(host);
  filter->Release();
  CoUninitialize();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "make") return Make(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::string(argv[1]) == "refresh") return Refresh(argv[2]);
  std::fprintf(stderr, "usage: zlmsg_bench make FOLDER COUNT | refresh FOLDER\n");
  return 2;
}
