#pragma once
// The distinct files of a problems list, for the summary texts and the file tree's marks.

#include <set>
#include <string>
#include <vector>

#include "app/services/diagnostics/problem.h"

namespace vy::app {

// The distinct file paths, in byte-wise order.
std::set<std::string> count_problem_files(const std::vector<Problem>& problems);

}  // namespace vy::app
