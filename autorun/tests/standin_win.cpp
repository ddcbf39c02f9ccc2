// Stand-in for the setup programs on the disc. Copied under a setup's name, it appends its process
// id and its whole command line ("pid|command line") to "<its path without .exe>.cmdline" and
// ends; while "<same>.hold" exists it keeps running, so a test can see what the launcher does
// with a setup that still runs.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string base = path;
  base = base.substr(0, base.size() - 4);
  if (std::FILE* f = std::fopen((base + ".cmdline").c_str(), "ab")) {
    std::fprintf(f, "%lu|%s\n", GetCurrentProcessId(), GetCommandLineA());
    std::fclose(f);
  }
  for (int i = 0; i < 1200 && GetFileAttributesA((base + ".hold").c_str()) != INVALID_FILE_ATTRIBUTES;
       ++i)
    Sleep(50);
  return 0;
}
