// Pre-install checks and property fix-ups: what the package asks about the machine and about
// what the user entered, each answered with a property.
#include "checks_win.h"

#include <shlobj.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "exports.h"
#include "frame_win.h"
#include "handles_win.h"
#include "installer_win.h"
#include "text_rules.h"

namespace ksvmsi {
namespace {

// The user's documents folder as the shell names it; false when it names none. Shell 4.71 (Windows
// 98 and 2000, or Internet Explorer 4's desktop update) asks by path; the shell of Windows 95 and
// NT 4 gives an item list, whose path is read and the list freed through the shell's allocator.
bool PersonalFolder(char* path) {
  using ByPath = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);
  // Looked up at run time, as a fixed import would keep this module from loading where the shell
  // lacks the function. GetModuleHandleA adds no reference, so there is nothing to free.
  HMODULE shell = GetModuleHandleA("shell32.dll");
  const auto by_path = reinterpret_cast<ByPath>(
      reinterpret_cast<void*>(shell ? GetProcAddress(shell, "SHGetSpecialFolderPathA") : nullptr));
  // The last argument asks the shell not to create the folder if it is missing.
  if (by_path) return by_path(nullptr, path, CSIDL_PERSONAL, FALSE) != FALSE;
  IMalloc* shell_malloc = nullptr;
  if (FAILED(SHGetMalloc(&shell_malloc)) || !shell_malloc) return false;
  LPITEMIDLIST items = nullptr;
  bool found = false;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &items)) && items) {
    found = SHGetPathFromIDListA(items, path) != FALSE && path[0] != '\0';
    shell_malloc->Free(items);
  }
  shell_malloc->Release();
  return found;
}

// The second code comes up when a parent of the thing sought is missing, which means absent just
// as well.
bool IsMissing(LONG error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Sets name to "1" when found; a missing thing is no failure, any other error is.
Hresult FlagWhenFound(MSIHANDLE install, LONG error, const char* name) {
  // The result of setting the property is passed on, so a failure there is reported. When the
  // thing is missing the property is not touched at all.
  if (error == ERROR_SUCCESS) return SetPropertyText(install, name, "1");
  if (IsMissing(error)) return kOk;
  return ToHresult(error);
}

Hresult DetectMsTcpip(MSIHANDLE install) {
  DWORD platform = 0;
  if (!QueryPlatformId(&platform)) {
    const DWORD error = GetLastError();
    // A failed query with no error code goes on with platform 0, which selects the Windows 9x key
    // below.
    if (error != 0) return ToHresult(error);
  }
  const char* key_name = platform == VER_PLATFORM_WIN32_NT
                             ? "Software\\Microsoft\\tcpip\\CurrentVersion"
                             : "Enum\\Network\\MSTCP";
  RegKey key;
  // The open asks for write rights too. A refusal is neither success nor missing, so FlagWhenFound
  // returns it as an error.
  const LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name, 0,
                                   KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, key.receive());
  return FlagWhenFound(install, error, "KSVMsTCPInstalled");
}

Hresult DetectGwk(MSIHANDLE install) {
  LONG size = 0;
  // With a null buffer only the size is asked for; it is the return code that counts.
  const LONG error = RegQueryValueA(
      HKEY_CLASSES_ROOT, "CLSID\\{BBC67184-EC02-11D2-8B29-0050041850C1}", nullptr, &size);
  return FlagWhenFound(install, error, "KSVGWKInstalled");
}

// Either key is enough and the first one found ends the search. Each key is closed before the next
// is tried, and any failure to open counts as not found.
void PrevVerCheck(MSIHANDLE install) {
  for (const char* name : {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\@Wardex",
                           "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Wardex"}) {
    RegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, key.receive()) == ERROR_SUCCESS) {
      SetPropertyText(install, "KSVPrevVersion", "1");
      return;
    }
  }
}

void NeedWintdist(MSIHANDLE install) {
  char system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  // A buffer that is too small makes the call return the size it needs, so MAX_PATH or more means
  // system holds no usable path.
  if (length == 0 || length >= MAX_PATH) return;
  const std::string library = std::string(system) + "\\SHDOCVW.DLL";
  if (GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES)
    SetPropertyText(install, "KSVInstallWintDist", "1");
}

bool IsLeadByte(unsigned char byte) {
  return IsDBCSLeadByte(byte) != FALSE;
}

bool SameText(const std::string& a, const std::string& b) {
  // Between paths of equal length, containment can only mean the same path, so the comparison
  // follows IsWithinFolder's own rules.
  return a.size() == b.size() && IsWithinFolder(a, b);
}

// A folder helper's answer, or empty when it has none.
std::string HelperFolder(bool (*helper)(char*, DWORD)) {
  // Callers skip the comparison when the answer is empty, so a folder the helper cannot name rules
  // nothing out.
  char buffer[261] = {};
  return helper(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Rejects drives that are not fixed or are substituted, and paths that clash with system or shared
// folders. valid only ever goes from true to false, so the order of the checks does not affect the
// outcome. A rejected path is still kOk, with the verdict in KSVInstallDirIsValid; kFail is kept
// for a Windows folder that cannot be read.
Hresult CheckInstallPath(MSIHANDLE install) {
  char windows[MAX_PATH] = {};
  const UINT windows_length = GetWindowsDirectoryA(windows, MAX_PATH);
  if (windows_length == 0 || windows_length >= MAX_PATH) {
    SetPropertyText(install, "KSVInstallDirIsValid", "0");
    return kFail;
  }
  const TextResult read = GetPropertyText(install, "INSTALLDIR", kShortProperty);
  const std::string entered = read.ok() ? read.text : std::string();
  bool valid = InstallPathLengthOk(entered);

  // The folder comparisons use this form, while the length and seven-bit checks and the final
  // write use entered. The lead byte test is needed because in double-byte code pages the second
  // byte of a character can have the value of a backslash.
  const std::string path = WithoutTrailingBackslash(entered, IsLeadByte);
  const std::string root = path.substr(0, 3);
  if (!HasDriveRoot(root)) valid = false;
  if (IsSubstDrive(root)) valid = false;
  // Anything but DRIVE_FIXED is turned down: removable, network and CD drives as well as a root
  // that does not exist.
  if (GetDriveTypeA(root.c_str()) != DRIVE_FIXED) valid = false;

  char documents[MAX_PATH] = {};
  if (PersonalFolder(documents) && IsWithinFolder(documents, path)) valid = false;
  const std::string program_files = HelperFolder(GetProgramFilesDir);
  if (!program_files.empty() && SameText(program_files, path)) valid = false;
  const std::string common_files = HelperFolder(GetCommonFilesDir);
  if (!common_files.empty() && IsWithinFolder(common_files, path)) valid = false;
  {
    RegKey key;
    char antivirus[261] = {};
    // The buffer starts zeroed and the query may fill at most 260 of its 261 bytes, so the last
    // one still ends the string.
    DWORD size = sizeof antivirus - 1;  // room for a terminator the value may lack
    // The conditions run in order, so the key is read only once open. A missing key or value
    // leaves the verdict as it was.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Aldrith\\InstalledApps", 0, KEY_QUERY_VALUE,
                      key.receive()) == ERROR_SUCCESS &&
        RegQueryValueExA(key.get(), "VMX95", nullptr, nullptr, reinterpret_cast<BYTE*>(antivirus),
                         &size) == ERROR_SUCCESS &&
        SameText(antivirus, path))
      valid = false;
  }
  if (IsWithinFolder(windows, path)) valid = false;
  char temp[MAX_PATH + 1] = {};
  const DWORD temp_length = GetTempPathA(MAX_PATH, temp);
  if (temp_length > 0 && temp_length < MAX_PATH &&
      IsWithinFolder(std::string(temp, temp_length - 1), path))
    valid = false;
  const std::string shared = HelperFolder(GetSharedMakerDir);
  if (!shared.empty() && IsWithinFolder(shared, path)) valid = false;
  if (SpaceBeforeFirstBackslashSpace(path)) valid = false;
  if (!IsSevenBit(entered)) valid = false;

  if (!valid) {
    SetPropertyText(install, "KSVInstallDirIsValid", "0");
    return kOk;
  }
  SetPropertyText(install, "KSVInstallDirIsValid", "1");
  std::vector<char> oem(entered.begin(), entered.end());
  // The vector was filled from the string's characters alone, and CharToOemA needs a terminator.
  // Converting in place is allowed for the ANSI form.
  oem.push_back('\0');
  CharToOemA(oem.data(), oem.data());
  SetPropertyText(install, "INSTALLDIR", oem.data());
  return kOk;
}

// The trimmed name is written back only when it passes, so a rejected one stays as the user typed
// it. If the property cannot be read, neither property changes.
void CheckNameAndPassword(MSIHANDLE install) {
  const TextResult read = GetPropertyText(install, "DefaultName", kShortProperty);
  if (!read.ok()) return;
  std::string name = read.text;
  TrimSpaces(name);
  if (DefaultNameOk(name)) {
    SetPropertyText(install, "KSVGoodNamePassword", "1");
    SetPropertyText(install, "DefaultName", name);
  } else {
    SetPropertyText(install, "KSVGoodNamePassword", "0");
  }
}

void IsInstallRunning(MSIHANDLE install) {
  const TextResult read = GetPropertyText(install, "SINGLEINSTANCEMUTEXNAME", kShortProperty);
  bool only = true;
  if (read.ok() && !read.text.empty()) {
    // Kept open on purpose: owned, it marks this installation until the installer process ends.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, read.text.c_str());
    // The mutex is created unowned and claimed by this wait. Only a time-out, meaning another
    // thread holds it, yields No; one abandoned by an installer that died is taken over. With no
    // name or no mutex the answer stays Yes.
    if (mutex && WaitForSingleObject(mutex, 0) == WAIT_TIMEOUT) only = false;
  }
  SetPropertyText(install, "ONLYINSTANCE", only ? "Yes" : "No");
}

void RemoveTrailingBackslash(MSIHANDLE install, const char* name) {
  const TextResult read = GetPropertyText(install, name, kShortProperty);
  if (!read.ok() || read.text.empty() || read.text.back() != '\\') return;
  SetPropertyText(install, name, read.text.substr(0, read.text.size() - 1));
}

// The DOS call "is the block device remote" (interrupt 21h, function 4409h) through the
// Windows 9x virtual device: bit 15 of DX marks a substituted drive.
bool IsSubstDrive9x(char letter) {
  KernelHandle device(
      CreateFileA("\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!device || device.get() == INVALID_HANDLE_VALUE) {
    // INVALID_HANDLE_VALUE is not null, so it is let go here before the wrapper's destructor could
    // close it.
    device.release();
    return false;
  }
  struct Registers {
    DWORD ebx, edx, ecx, eax, edi, esi, flags;
  } regs = {};
  const DWORD kCarry = 1;
  regs.eax = 0x4409;
  // DOS counts drives from 1 for A. Setting bit 0x20 makes the letter lower case, so C and c both
  // give 3.
  regs.ebx = static_cast<DWORD>((letter | 0x20) - 'a' + 1);
  // Carry is the DOS error flag. Setting it beforehand means registers that come back unchanged
  // read as a failure.
  regs.flags = kCarry;
  DWORD returned = 0;
  const DWORD kDosCall = 1;  // VWIN32_DIOC_DOS_IOCTL
  const BOOL ok = DeviceIoControl(device.get(), kDosCall, &regs, sizeof regs, &regs, sizeof regs,
                                  &returned, nullptr);
  device.reset();
  return ok && !(regs.flags & kCarry) && (regs.edx & 0x8000) != 0;
}

}  // namespace

// Any failure to find out answers false, so a drive counts as substituted only on positive
// evidence.
bool IsSubstDrive(const std::string& root) {
  DWORD platform = 0;
  if (root.empty() || !QueryPlatformId(&platform)) return false;
  if (platform == VER_PLATFORM_WIN32_WINDOWS) return IsSubstDrive9x(root[0]);
  std::vector<char> targets(2000, '\0');
  const std::string device = std::string(1, root[0]) + ":";
  const DWORD length =
      QueryDosDeviceA(device.c_str(), targets.data(), static_cast<DWORD>(targets.size()));
  // The answer is a run of terminated strings closed by an empty one; each step jumps over one
  // string and its terminator. A failed query gives length 0 and skips the loop.
  for (size_t at = 0; at < length && targets[at] != '\0';
       at += std::strlen(targets.data() + at) + 1) {
    if (std::strncmp(targets.data() + at, "\\??\\", 4) == 0) return true;
  }
  return false;
}

}  // namespace ksvmsi

using namespace ksvmsi;

// The installer expects a UINT, so the check's Hresult is converted on the way out and its errors
// reach the installer.
extern "C" UINT __stdcall KSVDetectMsTCPIP(MSIHANDLE install) {
  return ToInstallerResult(Guarded([&] { return DetectMsTcpip(install); }));
}

extern "C" UINT __stdcall KSVDetectGWK(MSIHANDLE install) {
  return ToInstallerResult(Guarded([&] { return DetectGwk(install); }));
}

// The check returns nothing, so the property it sets is its only report.
extern "C" UINT __stdcall KSVPrevVerCheck(MSIHANDLE install) {
  return GuardedAlwaysSucceeds([&] { PrevVerCheck(install); });
}

extern "C" UINT __stdcall KSVNeedWintdist(MSIHANDLE install) {
  return GuardedAlwaysSucceeds([&] { NeedWintdist(install); });
}

extern "C" UINT __stdcall KSVCheckInstallPath(MSIHANDLE install) {
  return ToInstallerResult(Guarded([&] { return CheckInstallPath(install); }));
}

extern "C" UINT __stdcall KSVCheckNameAndPassword(MSIHANDLE install) {
  return GuardedAlwaysSucceeds([&] { CheckNameAndPassword(install); });
}

extern "C" UINT __stdcall KSVIsInstallRunning(MSIHANDLE install) {
  return GuardedAlwaysSucceeds([&] { IsInstallRunning(install); });
}

// An installer action receives only the handle, so each property to be trimmed needs its own entry
// point.
extern "C" UINT __stdcall KSVRemoveBackslashFromInstallDir(MSIHANDLE install) {
  return GuardedAlwaysSucceeds([&] { RemoveTrailingBackslash(install, "NOBACKSLASHINSTALLDIR"); });
}

extern "C" UINT __stdcall KSVRemoveBackslashFromCommonFilesDir(MSIHANDLE install) {
  return GuardedAlwaysSucceeds(
      [&] { RemoveTrailingBackslash(install, "NOBACKSLASHCOMMONFILESDIR"); });
}

extern "C" UINT __stdcall KSVRemoveBackslashFromCommonAppDataDir(MSIHANDLE install) {
  return GuardedAlwaysSucceeds(
      [&] { RemoveTrailingBackslash(install, "NOBACKSLASHCOMMONAPPDATADIR"); });
}
