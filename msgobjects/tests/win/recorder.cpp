// A stand-in program for link tests: appends its arguments, one a line after their count, to
// "<its own path>.log", so a test can see exactly what a link started.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  char log[MAX_PATH + 8];
  std::snprintf(log, sizeof log, "%s.log", self);
  FILE* f = std::fopen(log, "ab");
  if (!f) return 1;
  std::fprintf(f, "argc=%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return 0;
}
