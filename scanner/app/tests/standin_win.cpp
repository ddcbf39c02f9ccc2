// Stand-in for the programs tarnex starts (the updater, notepad). Copied into a test folder under
// the real program's name, it appends its whole command line to "<name>.cmdline" beside itself
// and ends.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string out = path;
  out = out.substr(0, out.size() - 4) + ".cmdline";
  if (std::FILE* f = std::fopen(out.c_str(), "ab")) {
    std::fprintf(f, "%s\n", GetCommandLineA());
    std::fclose(f);
  }
  return 0;
}
