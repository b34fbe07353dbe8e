#include "app/state/lsp_problems.h"

#include <algorithm>

#include "app/state/lsp_paths.h"
#include "app/state/lsp_texts.h"
#include "core/support/json.h"

namespace vy::app {

namespace {

ProblemSeverity severity_of(const std::optional<std::int32_t>& severity) {
  if (severity == 1) return ProblemSeverity::Error;
  if (severity == 2) return ProblemSeverity::Warning;
  return ProblemSeverity::Info;
}

std::optional<std::string> code_text(const lsp::Diagnostic& diagnostic) {
  if (!diagnostic.code) return std::nullopt;
  if (const auto* number = std::get_if<std::int32_t>(&*diagnostic.code))
    return std::to_string(*number);
  return std::get<std::string>(*diagnostic.code);
}

}  // namespace

void set_lsp_problems(AppState& state, std::string_view language, std::string_view path,
                      const std::vector<lsp::Diagnostic>& diagnostics) {
  const bool russian = ui_locale_is_russian(state);
  const std::string id = normalize_language_id(language);
  const std::string source = "lsp:" + id;
  const std::string file = normalize_relative_path(path);
  {
    LspFileDiagnostics stored;
    stored.diagnostics.reserve(diagnostics.size());
    for (const auto& diagnostic : diagnostics)
      stored.diagnostics.push_back(json::dump_compact(diagnostic.value));
    (*state.lsp_diagnostics.lock())[id + ":" + file] = std::move(stored);
  }
  auto problems = state.problems.write();
  std::erase_if(problems->problems, [&](const Problem& problem) {
    return problem.file_path == file && problem.source == source;
  });
  for (const auto& diagnostic : diagnostics) {
    problems->problems.push_back(Problem{
        file, source, diagnostic.message, code_text(diagnostic), diagnostic.range.start.line,
        diagnostic.range.start.character, severity_of(diagnostic.severity)});
  }
  std::stable_sort(problems->problems.begin(), problems->problems.end(),
                   [](const Problem& a, const Problem& b) {
                     if (a.file_path != b.file_path) return a.file_path < b.file_path;
                     if (a.line != b.line) return a.line < b.line;
                     return a.column < b.column;
                   });
  problems->files_with_problems = count_problem_files(problems->problems);
  const auto summary = [&](bool in_russian) {
    return problems->problems.empty()
               ? std::string(lsp_text(LspText::NoProblemsFound, in_russian))
               : lsp_text(LspText::ProblemsSummary, in_russian, problems->problems.size(),
                          problems->files_with_problems.size());
  };
  set_problems_summary(*problems, {summary(false), summary(true)}, russian);
}

}  // namespace vy::app
