/*
 * Turns one server's published diagnostics for one file into rows of the shared problems list.
 * set_lsp_problems first keeps the raw JSON under language and path, then has the UTF-16 columns
 * converted against the file's current text, and last swaps that file's old rows from the same
 * source for the new ones under a single write lock. The conversion comes before that lock is
 * taken, so reading a file from disk does not hold up the list. Converted columns travel in a
 * vector parallel to the diagnostics, so index i means the same diagnostic in both.
 */
#include "app/state/lsp_problems.h"

#include <algorithm>
#include <numeric>

#include "app/state/lsp_paths.h"
#include "app/state/lsp_texts.h"
#include "app/state/text_columns.h"
#include "app/state/workspace_files.h"
#include "core/support/json.h"

namespace vy::app {

namespace {

// An absent severity compares unequal to both numbers, so it lands on Info together with 3, 4 and
// unexpected values.
ProblemSeverity severity_of(const std::optional<std::int32_t>& severity) {
  if (severity == 1) return ProblemSeverity::Error;
  if (severity == 2) return ProblemSeverity::Warning;
  return ProblemSeverity::Info;
}

// A numeric code such as 404 becomes "404"; a missing code stays missing rather than turning into
// an empty string.
std::optional<std::string> code_text(const lsp::Diagnostic& diagnostic) {
  if (!diagnostic.code) return std::nullopt;
  if (const auto* number = std::get_if<std::int32_t>(&*diagnostic.code))
    return std::to_string(*number);
  return std::get<std::string>(*diagnostic.code);
}

// The columns of the diagnostics as the editor counts them (scalar values), each converted on its
// line of `text`; a line the text does not have keeps the server's column. The lines are walked
// once, in order, up to the last one asked for.
std::vector<std::uint32_t> editor_columns(const GapText& text,
                                          const std::vector<lsp::Diagnostic>& diagnostics) {
  std::vector<std::uint32_t> columns(diagnostics.size());
  std::vector<std::size_t> order(diagnostics.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return diagnostics[a].range.start.line < diagnostics[b].range.start.line;
  });
  std::uint32_t line = 0;
  std::size_t start = 0;
  for (const std::size_t index : order) {
    const lsp::Position& at = diagnostics[index].range.start;
    // The sort guarantees that at.line does not go down, so line and start need no rewinding. When
    // no feed is left, start becomes npos and stays so for the remaining diagnostics.
    while (start != std::string::npos && line < at.line) {
      const std::size_t feed = text.find('\n', start);
      start = feed == std::string::npos ? feed : feed + 1;
      ++line;
    }
    if (start == std::string::npos) {
      columns[index] = at.character;
      continue;
    }
    // The last line may have no feed: npos is then clamped to the text size so that the length
    // stays right.
    const std::size_t feed = std::min(text.find('\n', start), text.size());
    std::string scratch;
    columns[index] = utf16_column_to_scalar(text.view(start, feed - start, scratch), at.character);
  }
  return columns;
}

// The columns converted on the file's text: its open buffer, else the file on disk. A text that
// cannot be had leaves the server's columns.
std::vector<std::uint32_t> problem_columns(const AppState& state, const std::string& file,
                                           const std::vector<lsp::Diagnostic>& diagnostics) {
  std::vector<std::uint32_t> columns;
  for (const auto& diagnostic : diagnostics) columns.push_back(diagnostic.range.start.character);
  // Column 0 is column 0 in every count.
  if (std::all_of(columns.begin(), columns.end(), [](std::uint32_t c) { return c == 0; }))
    return columns;
  {
    // Scoped so that the read lock on the open documents is released before the disk is touched.
    auto documents = state.open_documents.read();
    for (const OpenDocument& document : *documents) {
      if (normalize_relative_path(document.path) == file)
        return editor_columns(document.text, diagnostics);
    }
  }
  const auto root = state.workspace.read()->workspace_root;
  if (!root) return columns;
  auto read = read_workspace_file(*root, file);
  if (!read || !*read) return columns;
  return editor_columns(GapText(std::move(**read)), diagnostics);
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
  // The server counts UTF-16 units; the problems list, like the editor, counts characters.
  const std::vector<std::uint32_t> columns = problem_columns(state, file, diagnostics);
  auto problems = state.problems.write();
  ++problems->revision;
  // Rows from other sources for this file stay, and an empty diagnostics list simply clears this
  // server's rows.
  std::erase_if(problems->problems, [&](const Problem& problem) {
    return problem.file_path == file && problem.source == source;
  });
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    const lsp::Diagnostic& diagnostic = diagnostics[i];
    problems->problems.push_back(Problem{file, source, diagnostic.message, code_text(diagnostic),
                                         diagnostic.range.start.line, columns[i],
                                         severity_of(diagnostic.severity)});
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
