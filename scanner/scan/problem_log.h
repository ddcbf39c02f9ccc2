// The problem list: blocks of lines the user must act on by hand, saved as "problems.log".
//
// A block is one or two subject lines (a file path, or a trojan name and what it touched), a
// "PROBLEM: " line, a "SOLUTION: " line and an empty line. The list and its flag belong to the scan
// window; the engine fills them and the end of a scan or clean run saves them:
//
//   ProblemList problems;
//   problems.AddProblem({path}, "Could not scan this file.  Error Code = 2",
//                       "Inspect the file manually or ask for help.");
//   if (problems.flag) { problems.flag = false; SaveProblemLog(problems, dir + "problems.log"); }
//
// SaveProblemLog replaces the file, writing CR LF after every line; it returns false when the file
// could not be written (nothing else is reported).
#pragma once

#include <string>
#include <vector>

namespace tarnex {

struct ProblemList {
  std::vector<std::string> lines;
  bool flag = false;

  void AddProblem(const std::vector<std::string>& subjects, const std::string& problem,
                  const std::string& solution);
  void Clear() {
    lines.clear();
    flag = false;
  }
};

bool SaveProblemLog(const ProblemList& problems, const std::string& path);

}  // namespace tarnex
