// The end of a command-line tool's run: standard output flushed and closed, and the run's status.
//
//   int main(...) { return tools::FinishOutput("qdb", Run(...)); }
//
// Output lost on the way (a full disk, a closed pipe, a failing device), in any write, the final
// flush or the close, turns the run into a failure: one line on standard error and status 2,
// whatever the tool was about to report, since whoever reads the output would take a part of it
// for the whole. A standard output that was closed before the start is no failure as long as
// nothing was written to it. Standard output is unusable afterwards.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tools {

constexpr int kOutputLost = 2;

inline int FinishOutput(const char* tool, int status) {
  // The C++ stream writes through standard output's buffer: its flush is the first to fail.
  errno = 0;
  std::cout.flush();
  bool lost = !std::cout.good() || std::ferror(stdout) != 0;
  int error = errno;
  errno = 0;
  if (std::fflush(stdout) != 0) lost = true;
  if (error == 0) error = errno;
  errno = 0;
  // Closed here, not at exit, so that the result can still be told. EBADF: standard output was
  // closed from the start; the flush above failed already if anything was written to it.
  if (std::fclose(stdout) != 0 && errno != EBADF) {
    lost = true;
    if (error == 0) error = errno;
  }
  // The streams' own flush at exit must not touch the closed file.
  std::cout.rdbuf(nullptr);
  if (!lost) return status;
  std::fprintf(stderr, "%s: cannot write standard output%s%s\n", tool, error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
  return kOutputLost;
}

}  // namespace tools
