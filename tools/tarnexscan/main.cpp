#include <iostream>
#include <string>
#include <vector>

#include "tarnexscan.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tarnex::RunTarnexScan(args, std::cout, std::cerr);
}
