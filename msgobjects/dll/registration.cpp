// Self-registration: the six filter keys and the seven class keys, with the version comparison
// against a server already registered, and unregistration with pruning of the filter keys.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "classes.h"
#include "module.h"
#include "reg_key.h"
#include "server_rules.h"
#include "zlmsg.h"

using namespace zlmsg;

namespace {

// "FileVersion" of a file's version block, in the language of its first translation; empty
// when the file has none.
std::string FileVersionOf(const std::string& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return {};
  // The version queries below return pointers into this block, so it must outlive them; the text
  // is copied out on return.
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return {};
  WORD* translation = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &len) ||
      len < 2 * sizeof(WORD))
    return {};
  char query[64];
  // The translation holds a language word followed by a code page word. MAKELONG takes the low
  // word first, hence the swapped order: 0x0409 and 0x04E4 give 040904e4.
  std::snprintf(query, sizeof query, "\\StringFileInfo\\%08lx\\FileVersion",
                static_cast<unsigned long>(MAKELONG(translation[1], translation[0])));
  char* value = nullptr;
  if (!VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&value), &len) || !value)
    return {};
  // The length bounds the search for the terminator, so text that lacks one is not read past its
  // end.
  return std::string(value, strnlen(value, len));
}

std::string FilterKey(const GUID& id) {
  char path[160];
  std::snprintf(path, sizeof path, kFilterKeyFormat, GuidString(id).c_str());
  return path;
}

// Writes the class name, server path, threading model and version of one class. Gives E_ABORT,
// with those values left as they were, when the registered server's file exists and
// MayRegisterOver refuses this library's version.
HRESULT ServerRegistration(const GUID& id, const char* name) {
  std::string class_key = "CLSID\\" + GuidString(id);
  std::string mine = FileVersionOf(ModuleShortPath());
  // Asked first because RegKey::Open creates missing keys. A registration without a readable path,
  // or whose file is gone, does not block this one.
  if (RegKey::Exists(HKEY_CLASSES_ROOT, class_key)) {
    RegKey server;
    std::string registered_path;
    if (server.Open(HKEY_CLASSES_ROOT, class_key + "\\InprocServer32", KEY_QUERY_VALUE) &&
        server.QueryString(nullptr, registered_path) &&
        GetFileAttributesA(registered_path.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !MayRegisterOver(mine, FileVersionOf(registered_path)))
      return E_ABORT;
  }
  RegKey key, server, version;
  if (!key.Open(HKEY_CLASSES_ROOT, class_key, KEY_SET_VALUE) || !key.SetString(nullptr, name) ||
      !server.Open(HKEY_CLASSES_ROOT, class_key + "\\InprocServer32", KEY_SET_VALUE) ||
      !server.SetString(nullptr, ModuleShortPath()) ||
      !server.SetString("ThreadingModel", "Apartment") ||
      !version.Open(HKEY_CLASSES_ROOT, class_key + "\\Version", KEY_SET_VALUE) ||
      !version.SetString(nullptr, mine))
    return E_FAIL;
  return S_OK;
}

}  // namespace

// Stops at the first failure, leaving the classes before it registered. A refusal for a filter
// class is reported as E_FAIL, while the message class passes its own result through, E_ABORT
// included.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return Guarded([&]() -> HRESULT {
    for (const FilterClass& c : kFilterClasses) {
      RegKey filter;
      if (!filter.Open(HKEY_LOCAL_MACHINE, FilterKey(*c.clsid), KEY_SET_VALUE)) return E_FAIL;
      if (c.is_service && !filter.SetDword("IsService", 1)) return E_FAIL;
      if (FAILED(ServerRegistration(*c.clsid, c.name))) return E_FAIL;
    }
    return ServerRegistration(CLSID_MsgObject, kMessageClassName);
  });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return Guarded([&]() -> HRESULT {
    for (const FilterClass& c : kFilterClasses) {
      RegKey::DeleteTree(HKEY_LOCAL_MACHINE, FilterKey(*c.clsid), true);
      // No pruning here: CLSID is shared by the COM classes of the whole system and must stay.
      RegKey::DeleteTree(HKEY_CLASSES_ROOT, "CLSID\\" + GuidString(*c.clsid), false);
    }
    RegKey::DeleteTree(HKEY_CLASSES_ROOT, "CLSID\\" + GuidString(CLSID_MsgObject), false);
    // S_FALSE is still a success code, and the results of the deletions do not affect it.
    return S_FALSE;
  });
}
