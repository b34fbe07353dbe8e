/*
 * Feeds diagnostics into the application state as a language server would publish them, and checks
 * the problem list, file set, summary and raw diagnostics table that result. A publish replaces
 * what the same server reported for the same file and leaves other sources alone. Columns arrive
 * in UTF-16 units and are stored as characters, which needs the text of the line from the open
 * buffer or the disk.
 */
#include "app/state/lsp_problems.h"

#include <gtest/gtest.h>

#include "app/state/recording_launcher.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

// Builds the diagnostic from JSON text, so a test can pass the code as a number or as a quoted
// string, or leave it out. The message is pasted in unescaped and must need no escaping.
lsp::Diagnostic diagnostic(std::uint32_t line, std::string code_json, std::optional<int> severity,
                           std::string message = "m") {
  std::string text = R"({"range":{"start":{"line":)" + std::to_string(line) +
                     R"(,"character":1},"end":{"line":0,"character":0}},"message":")" + message +
                     "\"";
  if (!code_json.empty()) text += R"(,"code":)" + code_json;
  if (severity) text += R"(,"severity":)" + std::to_string(*severity);
  text += R"(,"source":"server's own"})";
  return lsp::read_diagnostic(lsp::Json::parse(text)).value();
}

TEST(SetLspProblemsTest, MergesOneFileOfOneServer) {
  testing::StateFixture fixture;
  AppState& state = *fixture.state;
  // A problem from another source in a file the server also reports on. It has to survive the
  // publishes below.
  state.problems.write()->problems.push_back(
      Problem{"a.rs", "cargo-check", "kept", std::nullopt, 0, 0, ProblemSeverity::Error});

  // The language and the path are both given in an untidy form, and are stored as "typescript" and
  // "b.ts".
  set_lsp_problems(state, " TS ", "\\b.ts",
                   {diagnostic(3, "1234", 1), diagnostic(0, "-5", 2), diagnostic(1, "\"x\"", 4)});
  set_lsp_problems(state, "ts", "a.rs", {diagnostic(10, "", std::nullopt), diagnostic(2, "", 3)});

  {
    auto problems = state.problems.read();
    std::vector<std::tuple<std::string, std::uint32_t, std::string>> order;
    for (const auto& p : problems->problems) order.emplace_back(p.file_path, p.line, p.source);
    EXPECT_EQ(order, (std::vector<std::tuple<std::string, std::uint32_t, std::string>>{
                         {"a.rs", 0, "cargo-check"},
                         {"a.rs", 2, "lsp:typescript"},
                         {"a.rs", 10, "lsp:typescript"},
                         {"b.ts", 0, "lsp:typescript"},
                         {"b.ts", 1, "lsp:typescript"},
                         {"b.ts", 3, "lsp:typescript"}}));
    // Indexes 0 to 2 are a.rs and 3 to 5 are b.ts. Number codes become text, string codes lose
    // their quotes, and a missing code stays empty.
    const auto& b = problems->problems;
    EXPECT_EQ(b[3].code, "-5");
    EXPECT_EQ(b[3].severity, ProblemSeverity::Warning);
    EXPECT_EQ(b[4].code, "x");
    EXPECT_EQ(b[4].severity, ProblemSeverity::Info);
    EXPECT_EQ(b[5].code, "1234");
    EXPECT_EQ(b[5].severity, ProblemSeverity::Error);
    EXPECT_EQ(b[5].column, 1U);
    EXPECT_EQ(b[1].code, std::nullopt);
    EXPECT_EQ(problems->files_with_problems, (std::set<std::string>{"a.rs", "b.ts"}));
    EXPECT_EQ(problems->summary, "6 problems across 2 files");
  }
  {
    auto table = state.lsp_diagnostics.lock();
    ASSERT_TRUE(table->contains("typescript:b.ts"));
    EXPECT_EQ(table->at("typescript:b.ts").diagnostics.size(), 3U);
    // The table keeps the source named by the server, while the problem list shows
    // "lsp:typescript" instead.
    EXPECT_NE(table->at("typescript:b.ts").diagnostics[0].find("server's own"), std::string::npos);
  }

  // A second publish replaces; the same path with a leading slash is the same file.
  set_lsp_problems(state, "typescript", "/b.ts", {});
  set_lsp_problems(state, "typescript", "a.rs", {});
  // Both files were emptied for this server, so what remains is the cargo-check problem.
  EXPECT_EQ(state.problems.read()->summary, "1 problems across 1 files");
  state.problems.write()->problems.clear();
  state.provider_settings.write()->locale = "ru-RU";
  // The summary is rebuilt by the publish, which is when the new locale takes effect.
  set_lsp_problems(state, "python", "c.py", {diagnostic(0, "", 1)});
  EXPECT_EQ(state.problems.read()->summary, "1 проблем в 1 файлах");
  set_lsp_problems(state, "python", "c.py", {});
  EXPECT_EQ(state.problems.read()->summary, "Проблем не найдено");
  EXPECT_TRUE(state.problems.read()->files_with_problems.empty());
}

lsp::Diagnostic at(std::uint32_t line, std::uint32_t character) {
  return lsp::read_diagnostic(lsp::Json{{"range",
                                         {{"start", {{"line", line}, {"character", character}}},
                                          {"end", {{"line", line}, {"character", character}}}}},
                                        {"message", "m"}})
      .value();
}

TEST(SetLspProblemsTest, ColumnsAreTheEditorsCharactersOfTheirLine) {
  testing::StateFixture fixture;
  AppState& state = *fixture.state;
  test::TempWorkspace ws{"vy-lsp-problems"};
  state.workspace.write()->workspace_root = ws.root();
  // The open buffer counts, not the file on disk; a file that is not open is read from disk.
  ws.write_file("open.ts", "stale\n");
  const std::string buffer = "😀x\nconst 😀я😀 = y;\n";
  state.open_documents.write()->push_back(OpenDocument{"open.ts", buffer, buffer, false});
  ws.write_file("disk.ts", "// 😀😀 z\n");

  // Given out of line order; a line past the text keeps the server's column.
  set_lsp_problems(state, "typescript", "open.ts", {at(1, 12), at(7, 3), at(0, 2), at(1, 0)});
  set_lsp_problems(state, "typescript", "disk.ts", {at(0, 8)});
  std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> got;
  for (const Problem& p : state.problems.read()->problems)
    got.emplace_back(p.file_path, p.line, p.column);
  EXPECT_EQ(
      got, (std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>>{{"disk.ts", 0, 6},
                                                                               {"open.ts", 0, 1},
                                                                               {"open.ts", 1, 0},
                                                                               {"open.ts", 1, 10},
                                                                               {"open.ts", 7, 3}}));
}

TEST(CountProblemFilesTest, DistinctSorted) {
  std::vector<Problem> problems(3);
  problems[0].file_path = "src/b.rs";
  problems[1].file_path = "src/a.rs";
  problems[2].file_path = "src/a.rs";
  // Two problems in one file count as one file, and no problems give an empty set.
  EXPECT_EQ(count_problem_files(problems), (std::set<std::string>{"src/a.rs", "src/b.rs"}));
  EXPECT_TRUE(count_problem_files({}).empty());
}

}  // namespace
}  // namespace vy::app
