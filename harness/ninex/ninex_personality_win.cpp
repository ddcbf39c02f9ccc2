// The Windows 9x personality for tests: loaded into a test program, it finds out whether the
// system reports itself as Windows 9x (as the win98 prefixes do), and if so rewrites the import
// tables of the program and of every library of ours it loads, so that the functions Windows 9x
// exports without implementing them fail as they do there. Wine implements them on every
// version, so without this a call that could never work on a real Windows 98 passes every test.
//
// Loaded two ways: test programs import it (harness/ninex/ninex_use.cpp, linked by the test
// registration), so it is in place before their first line runs; a program under test that the
// test starts (tarnex.exe) gets it through the window hook NinexHook, set on its thread as the
// beep watcher is.
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace {

// A stub of Windows 9x: sets ERROR_CALL_NOT_IMPLEMENTED and returns kResult. Instantiated per
// argument count: the functions are stdcall, so the callee pops the arguments and the count must
// match the real function's.
template <size_t>
using Arg = uintptr_t;
template <uintptr_t kResult, bool kSetsError, typename Seq>
struct Stub;
template <uintptr_t kResult, bool kSetsError, size_t... I>
struct Stub<kResult, kSetsError, std::index_sequence<I...>> {
  static uintptr_t WINAPI Call(Arg<I>...) {
    if (kSetsError) SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return kResult;
  }
};
// Fails with FALSE / 0 / NULL.
template <size_t N>
void* Zero() {
  return reinterpret_cast<void*>(&Stub<0, true, std::make_index_sequence<N>>::Call);
}
// Fails with INVALID_HANDLE_VALUE / INVALID_FILE_ATTRIBUTES.
template <size_t N>
void* MinusOne() {
  return reinterpret_cast<void*>(&Stub<~uintptr_t(0), true, std::make_index_sequence<N>>::Call);
}
// Returns the error itself (the registry functions).
template <size_t N>
void* ErrorCode() {
  return reinterpret_cast<void*>(
      &Stub<ERROR_CALL_NOT_IMPLEMENTED, false, std::make_index_sequence<N>>::Call);
}

struct Stubbed {
  const char* dll;
  const char* name;
  void* stub;
};

// What Windows 95, 98 and Me export but do not implement, with the source of each entry:
// [U] the Platform SDK's "Windows 95/98/Me: Unsupported" in the function's requirements;
// [L] a wide function the SDK lists as "supported by the Microsoft Layer for Unicode" on
//     Windows 95/98/Me, i.e. a stub there (not among the few wide functions 9x implements:
//     lstrlenW, MultiByteToWideChar, WideCharToMultiByte, TextOutW, ExtTextOutW,
//     GetTextExtentPoint32W, MessageBoxW, GetCommandLineW, FindResourceW, EnumResource*W);
// [2] "Requires Windows 2000": the export exists on 9x only as a stub, if at all.
// The wide file and folder functions (CreateFileW, FindFirstFileW, GetTempPathW ...) are stubs on
// 9x too but are left working here: the test programs' own helpers reach them through the C++
// library's file-system functions, which are wide only. No shipped file may import them: the
// import table test (harness/imports) refuses them, as it knows none of them.
const Stubbed kStubs[] = {
    {"kernel32.dll", "MoveFileExA", Zero<3>()},            // [U] 9x renames through wininit.ini
    {"kernel32.dll", "MoveFileExW", Zero<3>()},            // [U]
    {"kernel32.dll", "MoveFileWithProgressA", Zero<5>()},  // [2]
    {"kernel32.dll", "CopyFileExA", Zero<6>()},            // [U]
    {"kernel32.dll", "CopyFileExW", Zero<6>()},            // [U]
    {"kernel32.dll", "ReplaceFileA", Zero<6>()},           // [2]
    {"kernel32.dll", "ReplaceFileW", Zero<6>()},           // [2]
    {"kernel32.dll", "CreateRemoteThread", Zero<7>()},     // [U]
    {"kernel32.dll", "GetBinaryTypeA", Zero<2>()},         // [U]
    {"kernel32.dll", "GetBinaryTypeW", Zero<2>()},         // [U]
    {"kernel32.dll", "QueryDosDeviceA", Zero<3>()},        // [U]
    {"kernel32.dll", "GetModuleHandleW", Zero<1>()},       // [L]
    {"kernel32.dll", "LoadLibraryW", Zero<1>()},           // [L]
    {"kernel32.dll", "LoadLibraryExW", Zero<3>()},         // [L]
    {"kernel32.dll", "CreateProcessW", Zero<10>()},        // [L]
    {"kernel32.dll", "CreateSemaphoreW", Zero<4>()},       // [L]
    {"kernel32.dll", "CreateMutexW", Zero<3>()},           // [L]
    {"kernel32.dll", "CreateEventW", Zero<4>()},           // [L]
    {"user32.dll", "LoadStringW", Zero<4>()},              // [L]
    {"user32.dll", "RegisterClassW", Zero<1>()},           // [L]
    {"user32.dll", "RegisterClassExW", Zero<1>()},         // [L]
    {"user32.dll", "CreateWindowExW", Zero<12>()},         // [L]
    {"user32.dll", "SetWindowTextW", Zero<2>()},           // [L]
    {"user32.dll", "GetWindowTextW", Zero<3>()},           // [L]
    {"advapi32.dll", "RegOpenKeyExW", ErrorCode<5>()},     // [L]
    {"advapi32.dll", "RegCreateKeyExW", ErrorCode<9>()},   // [L]
    {"advapi32.dll", "RegQueryValueExW", ErrorCode<6>()},  // [L]
    {"advapi32.dll", "RegSetValueExW", ErrorCode<6>()},    // [L]
    {"advapi32.dll", "RegDeleteValueW", ErrorCode<2>()},   // [L]
    {"advapi32.dll", "RegDeleteKeyW", ErrorCode<2>()},     // [L]
    {"shell32.dll", "ShellExecuteW", Zero<6>()},           // [L]
};

HMODULE self = nullptr;
char system_dir[MAX_PATH];
size_t system_dir_length = 0;

using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using LoadLibraryAFn = HMODULE(WINAPI*)(LPCSTR);
using LoadLibraryExAFn = HMODULE(WINAPI*)(LPCSTR, HANDLE, DWORD);
GetProcAddressFn real_get_proc_address = nullptr;
LoadLibraryAFn real_load_library = nullptr;
LoadLibraryExAFn real_load_library_ex = nullptr;

void ApplyToAll();

const Stubbed* Find(const char* dll, const char* name) {
  for (const Stubbed& s : kStubs)
    if (lstrcmpiA(s.dll, dll) == 0 && lstrcmpA(s.name, name) == 0) return &s;
  return nullptr;
}

// A lookup of a stubbed function at run time gets the stub too, as on 9x.
FARPROC WINAPI NinexGetProcAddress(HMODULE module, LPCSTR name) {
  if (reinterpret_cast<uintptr_t>(name) > 0xFFFF) {
    for (const Stubbed& s : kStubs) {
      if (lstrcmpA(s.name, name) != 0) continue;
      HMODULE owner = GetModuleHandleA(s.dll);
      if (owner && owner == module) return reinterpret_cast<FARPROC>(s.stub);
    }
  }
  return real_get_proc_address(module, name);
}

// A library loaded later gets its imports rewritten too.
HMODULE WINAPI NinexLoadLibraryA(LPCSTR name) {
  HMODULE m = real_load_library(name);
  if (m) ApplyToAll();
  return m;
}
HMODULE WINAPI NinexLoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
  HMODULE m = real_load_library_ex(name, file, flags);
  if (m && !(flags & (LOAD_LIBRARY_AS_DATAFILE | DONT_RESOLVE_DLL_REFERENCES))) ApplyToAll();
  return m;
}

void* Replacement(const char* dll, const char* name) {
  if (lstrcmpiA(dll, "kernel32.dll") == 0) {
    if (lstrcmpA(name, "GetProcAddress") == 0) return reinterpret_cast<void*>(&NinexGetProcAddress);
    if (lstrcmpA(name, "LoadLibraryA") == 0) return reinterpret_cast<void*>(&NinexLoadLibraryA);
    if (lstrcmpA(name, "LoadLibraryExA") == 0) return reinterpret_cast<void*>(&NinexLoadLibraryExA);
  }
  const Stubbed* s = Find(dll, name);
  return s ? s->stub : nullptr;
}

template <class T>
T* At(BYTE* base, DWORD rva) {
  return reinterpret_cast<T*>(base + rva);
}

void Rewrite(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  auto* nt = At<IMAGE_NT_HEADERS>(base, DWORD(dos->e_lfanew));
  if (nt->Signature != IMAGE_NT_SIGNATURE) return;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (auto* imp = At<IMAGE_IMPORT_DESCRIPTOR>(base, dir.VirtualAddress); imp->Name; ++imp) {
    const char* dll = At<char>(base, imp->Name);
    if (!imp->OriginalFirstThunk) continue;  // names gone: nothing to match
    auto* names = At<IMAGE_THUNK_DATA>(base, imp->OriginalFirstThunk);
    auto* slots = At<IMAGE_THUNK_DATA>(base, imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = At<IMAGE_IMPORT_BY_NAME>(base, DWORD(names->u1.AddressOfData));
      void* with = Replacement(dll, reinterpret_cast<const char*>(by_name->Name));
      if (!with || slots->u1.Function == reinterpret_cast<ULONG_PTR>(with)) continue;
      DWORD old = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old))
        continue;
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(with);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
}

// Our program and our libraries; the system's own libraries call each other as on any system.
// The archive libraries the scanner loads are another maker's (the unrar.dll of the tests is built
// from a current source that needs Windows NT): what they do on 9x is theirs, not ours to test.
bool IsOurs(const MODULEENTRY32& entry) {
  if (entry.hModule == self) return false;
  for (const char* outside : {"unrar.dll", "unace.dll"})
    if (lstrcmpiA(entry.szModule, outside) == 0) return false;
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, entry.szExePath,
                        static_cast<int>(system_dir_length), system_dir,
                        static_cast<int>(system_dir_length)) != CSTR_EQUAL;
}

void ApplyToAll() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
  if (snap == INVALID_HANDLE_VALUE) {
    Rewrite(GetModuleHandleA(nullptr));
    return;
  }
  MODULEENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32First(snap, &entry); more; more = Module32Next(snap, &entry))
    if (IsOurs(entry)) Rewrite(entry.hModule);
  CloseHandle(snap);
}

bool ReportsWindows9x() {
  return (GetVersion() & 0x80000000u) != 0;
}

void Start() {
  static bool started = false;
  if (started || !ReportsWindows9x()) return;
  started = true;
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  real_get_proc_address = reinterpret_cast<GetProcAddressFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcAddress")));
  real_load_library = reinterpret_cast<LoadLibraryAFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "LoadLibraryA")));
  real_load_library_ex = reinterpret_cast<LoadLibraryExAFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "LoadLibraryExA")));
  const UINT n = GetWindowsDirectoryA(system_dir, sizeof system_dir);
  system_dir_length = (n > 0 && n < sizeof system_dir) ? n : 0;
  if (system_dir_length == 0) return;
  ApplyToAll();
}

}  // namespace

// Non-zero when the personality is on in this process (the system reports Windows 9x).
extern "C" __declspec(dllexport) int NinexActive() {
  Start();
  return ReportsWindows9x() ? 1 : 0;
}

// A window hook procedure: set on a program's thread, it loads this library there and turns the
// personality on before passing the message on.
extern "C" __declspec(dllexport) LRESULT CALLBACK NinexHook(int code, WPARAM wp, LPARAM lp) {
  HMODULE pinned = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCSTR>(&NinexHook), &pinned);
  Start();
  return CallNextHookEx(nullptr, code, wp, lp);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
    Start();
  }
  return TRUE;
}
