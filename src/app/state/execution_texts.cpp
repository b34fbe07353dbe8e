/*
 * Joins the fixed phrase pairs with counts or error text: the summaries come out in one language,
 * while kept_pair fills both so a later switch can swap them.
 */
#include "app/state/execution_texts.h"

namespace vy::app {

std::string problem_summary_text(std::size_t problems, std::size_t files, bool russian) {
  if (problems == 0) return pick(texts::kNoProblemsFound, russian);
  return std::to_string(problems) + pick(texts::kProblemsAcross, russian) + std::to_string(files) +
         pick(texts::kFilesSuffix, russian);
}

std::string problem_summary_text(std::size_t held, std::size_t total, std::size_t files,
                                 bool russian) {
  // Held 5 of 5 in 2 files gives "5 problems across 2 files"; held 5 of 9 gives "5 of 9 problems
  // across 2 files".
  if (total <= held) return problem_summary_text(held, files, russian);
  return std::to_string(held) + pick(texts::kProblemsOf, russian) + std::to_string(total) +
         pick(texts::kProblemsAcross, russian) + std::to_string(files) +
         pick(texts::kFilesSuffix, russian);
}

KeptText kept_pair(const TextPair& text, std::string_view tail) {
  return {pick(text, false) + std::string(tail), pick(text, true) + std::string(tail)};
}

}  // namespace vy::app
