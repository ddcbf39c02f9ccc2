/*
 * Builds problem blocks in memory and writes them out as text, treating any short write or failed
 * flush as failure of the whole save.
 */
#include "scan/problem_log.h"

#include <cstdio>
#include <memory>

#include "platform/unique.h"

namespace tarnex {

void ProblemList::AddProblem(const std::vector<std::string>& subjects, const std::string& problem,
                             const std::string& solution) {
  flag = true;
  lines.insert(lines.end(), subjects.begin(), subjects.end());
  lines.push_back("PROBLEM: " + problem);
  lines.push_back("SOLUTION: " + solution);
  lines.emplace_back();
}

bool SaveProblemLog(const ProblemList& problems, const std::string& path) {
  platform::UniqueFile file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  bool ok = true;
  for (const std::string& line : problems.lines) {
    ok = ok && std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    ok = ok && std::fwrite("\r\n", 1, 2, file.get()) == 2;
  }
  // The flush comes first in the expression so that it runs even after a failed write; buffered
  // data may only meet a disk error here.
  ok = std::fflush(file.get()) == 0 && ok;
  return ok;
}

}  // namespace tarnex
