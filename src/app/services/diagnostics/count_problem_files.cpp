/*
 * Collects the problems' file paths into a set, which drops repeats and sorts them.
 */
#include "app/services/diagnostics/count_problem_files.h"

namespace vy::app {

std::set<std::string> count_problem_files(const std::vector<Problem>& problems) {
  std::set<std::string> files;
  for (const Problem& problem : problems) files.insert(problem.file_path);
  return files;
}

}  // namespace vy::app
