// Loading an outside library at run time (Windows): from the program's own folder or the
// system folder by full path, never from the current folder or the search path, so that a
// library of the same name planted beside a scanned file is never loaded.
//
//   LoadedLibrary lib = LoadedLibrary::Open("unrar.dll", kProgramFolder | kSystemFolder);
//   auto fn = lib.Get<int (WINAPI*)(int)>("Name");   // nullptr when missing
#pragma once

#include <windows.h>

#include <string>

namespace tarnex {
namespace archive {

enum LibraryPlace : int { kProgramFolder = 1, kSystemFolder = 2 };

class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  ~LoadedLibrary() {
    if (module_) FreeLibrary(module_);
  }
  LoadedLibrary(LoadedLibrary&& o) noexcept : module_(o.module_) { o.module_ = nullptr; }
  LoadedLibrary& operator=(LoadedLibrary&& o) noexcept {
    std::swap(module_, o.module_);
    return *this;
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  static LoadedLibrary Open(const char* name, int places) {
    LoadedLibrary lib;
    char buf[MAX_PATH + 1];
    if (places & kProgramFolder) {
      const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
      if (n > 0 && n < MAX_PATH) {
        std::string dir(buf, n);
        dir = dir.substr(0, dir.find_last_of("\\/") + 1);
        lib.module_ = LoadLibraryA((dir + name).c_str());
      }
    }
    if (!lib.module_ && (places & kSystemFolder)) {
      const UINT n = GetSystemDirectoryA(buf, MAX_PATH);
      if (n > 0 && n < MAX_PATH) lib.module_ = LoadLibraryA((std::string(buf, n) + "\\" + name).c_str());
    }
    return lib;
  }

  bool loaded() const { return module_ != nullptr; }
  template <typename F>
  F Get(const char* name) const {
    return module_ ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)))
                   : nullptr;
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace archive
}  // namespace tarnex
