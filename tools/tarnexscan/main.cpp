#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "console_break.h"
#include "finish_output.h"
#include "tarnexscan.h"

int main(int argc, char** argv) {
  int status = 2;
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    tarnex::ConsoleBreak ctrl_c;
    status = tarnex::RunTarnexScan(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "tarnexscan: out of memory\n";
  }
  // "Found" or "clean" means nothing when the finds did not reach their reader.
  return tools::FinishOutput("tarnexscan", status);
}
