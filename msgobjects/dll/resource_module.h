// ResourceModule: where the library's texts and icons come from. The language resource library
// (ZLRES<two letters>.DLL beside the library, else ZLRESEN.DLL) when it loads, else the library's
// own module, which holds only its module icon and version block.
#pragma once

#include <windows.h>

#include <string>

namespace zlmsg {

class ResourceModule {
 public:
  ResourceModule(HMODULE self, std::string self_path);
  ~ResourceModule();
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;

  // The resource instance; the first call chooses and loads the language library.
  HINSTANCE Instance();
  std::string LoadText(UINT id);  // empty when absent; never cut short
  HICON LoadIconResource(UINT id);  // default size; the caller destroys it
  const std::string& LibraryPath() const { return library_path_; }
  // Keeps the language library loaded at process end: the system unloads it then.
  void KeepAtExit() { keep_ = true; }

 private:
  HMODULE self_;
  std::string self_path_;
  std::string library_path_;
  HMODULE library_ = nullptr;
  bool resolved_ = false;
  bool keep_ = false;
};

}  // namespace zlmsg
