#include "app/state/execution_texts.h"

namespace vy::app {

std::string problem_summary_text(std::size_t problems, std::size_t files, bool russian) {
  if (problems == 0) return pick(texts::kNoProblemsFound, russian);
  return std::to_string(problems) + pick(texts::kProblemsAcross, russian) + std::to_string(files) +
         pick(texts::kFilesSuffix, russian);
}

KeptText kept_pair(const TextPair& text, std::string_view tail) {
  return {pick(text, false) + std::string(tail), pick(text, true) + std::string(tail)};
}

}  // namespace vy::app
