// Benchmark: the cost under the library of reading a folder of message files, without the
// library. It enumerates the folder as a refresh does and reads every file in one of several
// ways, so that the library's own time can be set against what the system's file calls cost.
//   zlmsg_floor VARIANT FOLDER   prints "variant V files N bytes B wall_ms W cpu_ms C"
// Variants:
//   enum     enumeration only (FindFirstFileA / FindNextFileA)
//   lib      + per file CreateFileA, GetFileSize, ReadFile, CloseHandle (the library's way)
//   nosize   + CreateFileA, one ReadFile sized from the find data, CloseHandle
//   seq      nosize with FILE_FLAG_SEQUENTIAL_SCAN and full sharing
//   ntrel    NtOpenFile by name relative to an open directory handle, NtReadFile, NtClose
//   lib2     lib, the files read on two threads (names listed first)
//   ntrel2   ntrel, the files read on two threads (names listed first)
//   calls    no reading: the cost of single calls a message load makes, 10,000 times each
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "binary_form.h"
#include "message_content.h"

extern "C" NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PVOID apc, PVOID apc_context,
                                     PIO_STATUS_BLOCK io, PVOID buffer, ULONG length,
                                     PLARGE_INTEGER offset, PULONG key);

namespace {

using zlbench::CpuMs;
using zlbench::Now;

struct Entry {
  std::string name;
  std::wstring wname;
  DWORD size;
};

std::string g_folder;  // ends in a backslash
HANDLE g_dir = nullptr;

// The library's way: size asked from the open file.
size_t ReadLib(const Entry& e, std::vector<char>& buf) {
  HANDLE f = CreateFileA((g_folder + e.name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD size = GetFileSize(f, nullptr), got = 0;
  buf.resize(size + 1);
  ReadFile(f, buf.data(), size, &got, nullptr);
  CloseHandle(f);
  return got;
}

// One read one byte larger than the find data's size, so a file that grew shows as short.
size_t ReadSized(const Entry& e, std::vector<char>& buf, DWORD flags, DWORD share) {
  HANDLE f = CreateFileA((g_folder + e.name).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                         flags, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  buf.resize(e.size + 1);
  DWORD got = 0;
  ReadFile(f, buf.data(), e.size + 1, &got, nullptr);
  CloseHandle(f);
  return got;
}

size_t ReadRelative(const Entry& e, std::vector<char>& buf) {
  UNICODE_STRING name;
  name.Buffer = const_cast<PWSTR>(e.wname.c_str());
  name.Length = USHORT(e.wname.size() * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE, g_dir, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE f = nullptr;
  NTSTATUS st = NtOpenFile(&f, GENERIC_READ | SYNCHRONIZE, &oa, &io, FILE_SHARE_READ,
                           0x20 /* FILE_SYNCHRONOUS_IO_NONALERT */ | 0x40 /* NON_DIRECTORY */);
  if (st < 0) return 0;
  buf.resize(e.size + 1);
  LARGE_INTEGER at{};
  st = NtReadFile(f, nullptr, nullptr, nullptr, &io, buf.data(), ULONG(e.size + 1), &at, nullptr);
  NtClose(f);
  return st < 0 ? 0 : io.Information;
}

size_t ReadOne(const std::string& variant, const Entry& e, std::vector<char>& buf) {
  if (variant == "lib" || variant == "lib2") return ReadLib(e, buf);
  if (variant == "nosize") return ReadSized(e, buf, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ);
  if (variant == "seq")
    return ReadSized(e, buf, FILE_FLAG_SEQUENTIAL_SCAN,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (variant == "ntrel" || variant == "ntrel2") return ReadRelative(e, buf);
  return 0;
}

struct Half {
  const std::string* variant;
  const std::vector<Entry>* entries;
  size_t begin, end;
  unsigned long long bytes = 0;
};

DWORD WINAPI ReadHalf(void* p) {
  auto* h = static_cast<Half*>(p);
  std::vector<char> buf;
  for (size_t i = h->begin; i < h->end; ++i) h->bytes += ReadOne(*h->variant, (*h->entries)[i], buf);
  return 0;
}

Entry MakeEntry(const WIN32_FIND_DATAA& f) {
  Entry e{f.cFileName, {}, f.nFileSizeLow};
  int n = MultiByteToWideChar(CP_ACP, 0, f.cFileName, -1, nullptr, 0);
  e.wname.resize(n > 0 ? size_t(n - 1) : 0);
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, f.cFileName, -1, &e.wname[0], n);
  return e;
}

// Microseconds per call of each step of a message load that is not the file's reading.
int Calls(const std::string& sample) {
  const int n = 10000;
  auto time = [n](const char* what, auto&& step) {
    double t0 = Now(), c0 = CpuMs();
    for (int i = 0; i < n; ++i) step(i);
    std::printf("call %s us %.2f cpu_us %.2f\n", what, (Now() - t0) * 1000 / n,
                (CpuMs() - c0) * 1000 / n);
  };
  volatile DWORD sink = 0;
  time("FileTimeToLocalFileTime", [&](int i) {
    FILETIME ft{DWORD(i), 0x01c0a000}, local;
    FileTimeToLocalFileTime(&ft, &local);
    sink = sink + local.dwLowDateTime;
  });
  time("GetLocalTime", [&](int) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    sink = sink + t.wDay;
  });
  time("GetFileAttributesA", [&](int) { sink = sink + GetFileAttributesA(sample.c_str()); });
  time("malloc_free_x40", [&](int) {
    for (int k = 0; k < 40; ++k) {
      void* p = std::malloc(32 + k);
      sink = sink + DWORD(reinterpret_cast<uintptr_t>(p));
      std::free(p);
    }
  });
  std::vector<char> buf;
  Entry e{sample.substr(g_folder.size()), {}, 0};
  ReadLib(e, buf);
  std::vector<uint8_t> bytes(buf.begin(), buf.begin() + (buf.empty() ? 0 : buf.size() - 1));
  time("parse", [&](int) {
    zlmsg::TreeKey tree;
    zlmsg::ReadBinary(bytes.data(), bytes.size(), tree);
    zlmsg::MessageContent content;
    zlmsg::TreeSource source(tree);
    zlmsg::ReadMessageContent(source, content);
    sink = sink + DWORD(content.subject.size());
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zlmsg_floor enum|lib|nosize|seq|ntrel|lib2|ntrel2 FOLDER\n");
    return 2;
  }
  std::string variant = argv[1];
  g_folder = argv[2];
  if (g_folder.back() != '\\') g_folder += '\\';
  double cpu0 = CpuMs(), t0 = Now();
  if (variant.compare(0, 5, "ntrel") == 0) {
    g_dir = CreateFileA(g_folder.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (g_dir == INVALID_HANDLE_VALUE) return 2;
  }
  if (variant == "calls") {
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((g_folder + "*.Zl???").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return 2;
    FindClose(h);
    return Calls(g_folder + f.cFileName);
  }
  const bool two = variant.back() == '2';
  std::vector<Entry> entries;
  unsigned long long bytes = 0;
  size_t files = 0;
  std::vector<char> buf;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((g_folder + "*.Zl???").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) continue;
      ++files;
      if (two) {
        entries.push_back(MakeEntry(found));
      } else if (variant != "enum") {
        bytes += ReadOne(variant, MakeEntry(found), buf);
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  if (two) {
    Half halves[2] = {{&variant, &entries, 0, entries.size() / 2},
                      {&variant, &entries, entries.size() / 2, entries.size()}};
    HANDLE other = CreateThread(nullptr, 0, ReadHalf, &halves[1], 0, nullptr);
    ReadHalf(&halves[0]);
    if (other) {
      WaitForSingleObject(other, INFINITE);
      CloseHandle(other);
    }
    bytes = halves[0].bytes + halves[1].bytes;
  }
  double wall = Now() - t0, cpu = CpuMs() - cpu0;
  std::printf("variant %s files %lu bytes %llu wall_ms %.1f cpu_ms %.1f\n", variant.c_str(),
              static_cast<unsigned long>(files), bytes, wall, cpu);
  return 0;
}
