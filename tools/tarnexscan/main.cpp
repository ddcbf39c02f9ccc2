#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "console_break.h"
#include "tarnexscan.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    tarnex::ConsoleBreak ctrl_c;
    return tarnex::RunTarnexScan(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "tarnexscan: out of memory\n";
    return 2;
  }
}
