#include "app/state/execution_texts.h"

namespace vy::app {

std::string problem_summary_text(std::size_t problems, std::size_t files, bool russian) {
  if (problems == 0) return pick(texts::kNoProblemsFound, russian);
  return std::to_string(problems) + pick(texts::kProblemsAcross, russian) + std::to_string(files) +
         pick(texts::kFilesSuffix, russian);
}

}  // namespace vy::app
