// Process lists through functions looked up by name, so that the program starts on systems that
// lack one library or the other.
#include <windows.h>
// tlhelp32.h needs the types of windows.h first.
#include <tlhelp32.h>

#include "platform/process_list.h"
#include "platform/win_handles.h"

namespace platform {
namespace {

// Null stands for no library because LoadLibraryA reports failure that way. Close gives back the
// reference the load took, after which no function pointer looked up in the library may be called.
struct LibraryTraits {
  static HMODULE Invalid() { return nullptr; }
  static void Close(HMODULE h) { FreeLibrary(h); }
};
using Library = UniqueHandle<HMODULE, LibraryTraits>;

using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleBaseNameFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);
using GetModuleFileNameExFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);
using CreateSnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
using Process32Fn = BOOL(WINAPI*)(HANDLE, PROCESSENTRY32*);

// Gives null when the library has no function of that name, so callers test the result before any
// call. Nothing checks the cast: Fn must match the real signature and calling convention.
template <typename Fn>
Fn Lookup(HMODULE lib, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// The colon counts as a separator, so "C:a.exe" gives "a.exe"; a bare name comes back whole.
std::string BaseName(const std::string& path) {
  const size_t at = path.find_last_of("\\/:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

struct CloseRequest {
  DWORD pid;
};

// EnumWindows calls this once for each top-level window. The message is posted, not sent, so a
// program that has stopped answering cannot block the enumeration.
BOOL CALLBACK PostClose(HWND wnd, LPARAM param) {
  const CloseRequest* request = reinterpret_cast<const CloseRequest*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(wnd, &owner);
  if (owner == request->pid) {
    BringWindowToTop(wnd);
    PostMessageA(wnd, WM_CLOSE, 0, 0);
  }
  // FALSE would end the enumeration at this window, yet one process can own several.
  return TRUE;
}

}  // namespace

std::vector<TProcessEntry> ListProcessesPsapi(bool* ok) {
  std::vector<TProcessEntry> list;
  *ok = false;
  // Has to live until the return, since the four function pointers below point into this library.
  Library lib(LoadLibraryA("psapi.dll"));
  if (!lib) return list;
  const auto enum_processes = Lookup<EnumProcessesFn>(lib.get(), "EnumProcesses");
  const auto enum_modules = Lookup<EnumProcessModulesFn>(lib.get(), "EnumProcessModules");
  const auto base_name = Lookup<GetModuleBaseNameFn>(lib.get(), "GetModuleBaseNameA");
  const auto file_name = Lookup<GetModuleFileNameExFn>(lib.get(), "GetModuleFileNameExA");
  if (!enum_processes || !enum_modules || !base_name || !file_name) return list;
  *ok = true;

  DWORD ids[kMaxPsapiProcesses];
  DWORD bytes = 0;
  if (!enum_processes(ids, sizeof ids, &bytes)) return list;
  // The count comes back in bytes: 200 bytes are 50 ids of 4 bytes. A full buffer gives 4100 / 4 =
  // 1025, so i stays inside ids.
  const DWORD count = bytes / sizeof(DWORD);
  for (DWORD i = 0; i < count; ++i) {
    TProcessEntry entry;
    entry.pid = ids[i];
    // Set before the queries, so that whichever of them fails leaves "unknown" in its own field.
    entry.name = entry.path = "unknown";
    KernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]));
    HMODULE first = nullptr;
    DWORD needed = 0;
    // Room for one handle is enough, as the first module is the program file itself.
    if (process && enum_modules(process.get(), &first, sizeof first, &needed)) {
      char text[MAX_PATH + 1];
      DWORD n = base_name(process.get(), first, text, MAX_PATH);
      if (n > 0) entry.name.assign(text, n);
      n = file_name(process.get(), first, text, MAX_PATH);
      if (n > 0) entry.path.assign(text, n);
    }
    list.push_back(entry);
  }
  return list;
}

std::vector<TProcessEntry> ListProcessesToolhelp(bool* ok) {
  std::vector<TProcessEntry> list;
  *ok = false;
  // kernel32.dll is in every process: no reference of our own to keep.
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return list;
  const auto snapshot_fn = Lookup<CreateSnapshotFn>(kernel, "CreateToolhelp32Snapshot");
  const auto first_fn = Lookup<Process32Fn>(kernel, "Process32First");
  const auto next_fn = Lookup<Process32Fn>(kernel, "Process32Next");
  if (!snapshot_fn || !first_fn || !next_fn) return list;
  *ok = true;

  // Failure comes back as INVALID_HANDLE_VALUE, not null, so the raw value is tested before an
  // owner takes it.
  HANDLE raw = snapshot_fn(TH32CS_SNAPPROCESS, 0);
  if (raw == INVALID_HANDLE_VALUE) return list;
  KernelHandle snapshot(raw);
  PROCESSENTRY32 pe;
  // Process32First fails unless the structure's size is filled in beforehand.
  pe.dwSize = sizeof pe;
  for (BOOL more = first_fn(snapshot.get(), &pe);
       more && static_cast<int>(list.size()) < kMaxToolhelpProcesses;
       more = next_fn(snapshot.get(), &pe)) {
    TProcessEntry entry;
    entry.pid = pe.th32ProcessID;
    entry.path = pe.szExeFile;
    entry.name = BaseName(entry.path);
    list.push_back(entry);
    pe.dwSize = sizeof pe;
  }
  return list;
}

bool CloseProcess(uint32_t pid, uint32_t* error) {
  *error = 0;
  // SYNCHRONIZE is what the wait below needs. A process that refuses either right is reported as a
  // failure before any window gets a message.
  KernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
  if (!process) {
    *error = GetLastError();
    return false;
  }
  CloseRequest request{pid};
  // Returns only after the last callback, so passing the address of a local is enough.
  EnumWindows(PostClose, reinterpret_cast<LPARAM>(&request));
  const DWORD waited = WaitForSingleObject(process.get(), kCloseWaitMs);
  if (waited == WAIT_OBJECT_0) return true;
  // A wait that ran out leaves no system error of its own: say that it timed out.
  *error = waited == WAIT_TIMEOUT ? static_cast<uint32_t>(WAIT_TIMEOUT) : GetLastError();
  return false;
}

}  // namespace platform
