// Cargo's JSON message lines read into problems, the diagnostics command and the file count.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/state/diagnostics/cargo_diagnostics.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

// A compiler-message line with one span.
std::string message_line(const std::string& level, const std::string& file, int line, int column,
                         const std::string& extra_message = "",
                         const std::string& code = R"({"code":"E0425","explanation":null})",
                         const std::string& rendered = R"("rendered text\n")",
                         const std::string& primary = "true") {
  // The arguments are pasted in unescaped. The code and rendered values are raw JSON, so a string
  // needs its own quotes and null can be passed as it is, while extra_message lands inside the
  // quoted short text. No line end is added; callers that join several messages add it themselves.
  return R"({"reason":"compiler-message","package_id":"p","target":{"kind":["bin"]},)"
         R"("message":{"message":"short text)" +
         extra_message + R"(","code":)" + code + R"(,"level":")" + level +
         R"(","children":[{"x":1}],"rendered":)" + rendered + R"(,"spans":[{"file_name":")" + file +
         R"(","byte_start":1,"line_start":)" + std::to_string(line) + R"(,"column_start":)" +
         std::to_string(column) + R"(,"is_primary":)" + primary + R"(,"text":[]}]}})";
}

TEST(DiagnosticsCommand, OnlyARegularCargoToml) {
  test::TempWorkspace ws;
  EXPECT_FALSE(diagnostics_command(ws.root()));
  ws.mkdir("Cargo.toml");
  EXPECT_FALSE(diagnostics_command(ws.root())) << "a folder of that name does not count";
  ws.remove("Cargo.toml");
  ws.write_file("Cargo.toml", "[package]\n");
  auto command = diagnostics_command(ws.root());
  ASSERT_TRUE(command);
  EXPECT_EQ(command->program, "cargo");
  EXPECT_EQ(command->args,
            (std::vector<std::string>{"check", "--message-format=json", "--all-targets"}));
  EXPECT_FALSE(command->cwd_rel);
  // A root that does not exist gives no command, just like a root without the file.
  EXPECT_FALSE(diagnostics_command(ws.path("missing")));
}

TEST(ParseCargoDiagnostics, OneWarningFullyRead) {
  test::TempWorkspace ws;
  // The four backslashes in the C++ literal are two in the JSON text and one in the decoded path,
  // which the parser turns into a forward slash.
  auto problems =
      parse_cargo_diagnostics(ws.root(), message_line("warning", "src\\\\lib.rs", 3, 9));
  ASSERT_EQ(problems.size(), 1U);
  const Problem& p = problems[0];
  EXPECT_EQ(p.file_path, "src/lib.rs");
  EXPECT_EQ(p.line, 2U);
  EXPECT_EQ(p.column, 8U);
  EXPECT_EQ(p.severity, ProblemSeverity::Warning);
  EXPECT_EQ(p.code, "E0425");
  EXPECT_EQ(p.source, "cargo-check");
  // The rendered text is preferred to the short one, and its closing line end is cut off.
  EXPECT_EQ(p.message, "rendered text");
}

// Each row departs from a plain error at src/a.rs in one respect, and the fields it leaves out
// keep the defaults of Case. Rows that expect no problem show that a malformed or unrelated line
// is skipped without an error.
TEST(ParseCargoDiagnostics, FieldRulesAsATable) {
  test::TempWorkspace ws;
  // The row with an absolute path must use the same root that is handed to the parser, or its path
  // would not be shortened to src/a.rs.
  const std::string root = ws.root().string();
  struct Case {
    std::string name;
    std::string line;
    // With 0 the remaining fields are not looked at.
    size_t count;
    std::string file = "src/a.rs";
    std::string message = "rendered text";
    std::optional<std::string> code = "E0425";
    ProblemSeverity severity = ProblemSeverity::Error;
    std::uint32_t line_number = 0;
  };
  const Case cases[] = {
      {"rendered null uses the short text",
       message_line("error", "src/a.rs", 1, 1, "", R"({"code":"E0425"})", "null"), 1, "src/a.rs",
       "short text"},
      {"no code object", message_line("error", "src/a.rs", 1, 1, "", "null"), 1, "src/a.rs",
       "rendered text", std::nullopt},
      {"note is info", message_line("note", "src/a.rs", 1, 1), 1, "src/a.rs", "rendered text",
       "E0425", ProblemSeverity::Info},
      {"Error in capitals is info", message_line("Error", "src/a.rs", 1, 1), 1, "src/a.rs",
       "rendered text", "E0425", ProblemSeverity::Info},
      {"zero positions stay zero", message_line("error", "src/a.rs", 0, 0), 1},
      {"absolute below the root is relative", message_line("error", root + "/src/a.rs", 5, 1), 1,
       "src/a.rs", "rendered text", "E0425", ProblemSeverity::Error, 4},
      {"absolute outside stays absolute",
       message_line("error", "/cargo/registry/x/src/lib.rs", 1, 1), 1,
       "/cargo/registry/x/src/lib.rs"},
      {"not primary: the first span",
       message_line("error", "src/a.rs", 1, 1, "", R"({"code":"E0425"})", R"("rendered text")",
                    "false"),
       1},
      {"CR LF line end", message_line("error", "src/a.rs", 1, 1) + "\r", 1},
      {"carriage returns leave the message",
       message_line("error", "src/a.rs", 1, 1, "", R"({"code":"E0425"})", R"("a\r\nb\r\n")"), 1,
       "src/a.rs", "a\nb"},
      {"text after the object", message_line("error", "src/a.rs", 1, 1) + " trailing", 0},
      {"negative line start", message_line("error", "src/a.rs", -1, 1), 0},
      {"fractional column",
       R"({"reason":"compiler-message","message":{"message":"m","level":"error","spans":[{"file_name":"a","line_start":1,"column_start":1.5,"is_primary":true}]}})",
       0},
      {"span without is_primary",
       R"({"reason":"compiler-message","message":{"message":"m","level":"error","spans":[{"file_name":"a","line_start":1,"column_start":1}]}})",
       0},
      {"code object without code", message_line("error", "src/a.rs", 1, 1, "", R"({"x":1})"), 0},
      {"duplicate key",
       R"({"reason":"compiler-message","reason":"compiler-message","message":null})", 0},
      {"no spans",
       R"({"reason":"compiler-message","message":{"message":"m","level":"error","spans":[]}})", 0},
      {"other reasons",
       "{\"reason\":\"compiler-artifact\",\"x\":1}\n{\"reason\":\"build-finished\",\"success\":"
       "true}",
       0},
      {"plain text and empty lines", "   Compiling demo v0.1.0\n\nerror: could not compile", 0},
  };
  for (const Case& c : cases) {
    auto problems = parse_cargo_diagnostics(ws.root(), c.line);
    // Has to stop the test on a mismatch, since the checks below read problems[0], which an empty
    // result does not have.
    ASSERT_EQ(problems.size(), c.count) << c.name;
    if (c.count == 0) continue;
    EXPECT_EQ(problems[0].file_path, c.file) << c.name;
    EXPECT_EQ(problems[0].message, c.message) << c.name;
    EXPECT_EQ(problems[0].code, c.code) << c.name;
    EXPECT_EQ(problems[0].severity, c.severity) << c.name;
    EXPECT_EQ(problems[0].line, c.line_number) << c.name;
  }
}

TEST(ParseCargoDiagnostics, SortedStablyAndRepeatsKeptOnce) {
  test::TempWorkspace ws;
  // The two warnings share a file, line and column but differ in message, so both stay. The last
  // line equals the first in every field and is dropped. The words " first" and " second" go into
  // the short text, which does not show because rendered text is present.
  const std::string output =
      message_line("error", "b.rs", 2, 1) + "\n" + message_line("error", "a.rs", 11, 1) + "\n" +
      message_line("warning", "a.rs", 3, 4, " first") + "\n" +
      message_line("warning", "a.rs", 3, 4, " second", "null", R"("second")") + "\n" +
      message_line("error", "b.rs", 2, 1) + "\n";
  auto problems = parse_cargo_diagnostics(ws.root(), output);
  ASSERT_EQ(problems.size(), 4U) << "the repeated b.rs message is kept once";
  EXPECT_EQ(problems[0].file_path, "a.rs");
  EXPECT_EQ(problems[0].line, 2U);
  EXPECT_EQ(problems[0].message, "rendered text") << "equal positions keep their output order";
  EXPECT_EQ(problems[1].message, "second");
  // Compared as text, "10" would come before "2" and this problem would be first in the list.
  EXPECT_EQ(problems[2].line, 10U) << "lines compare as numbers";
  EXPECT_EQ(problems[3].file_path, "b.rs");
}

// Read as the lines come: the same problems as the whole output gives; past the bound they are
// counted, not held, and a repeat is counted once.
TEST(CargoProblemReader, HoldsUpToItsBoundAndCountsTheRest) {
  test::TempWorkspace ws;
  // The bound of 3 is below the five different problems fed in, so two of them are counted without
  // being held.
  CargoProblemReader reader(ws.root(), 3);
  // The second round repeats all five messages. The total must stay 5 and not reach 10, so repeats
  // have to be recognised even for problems that were not held.
  for (int round = 0; round < 2; ++round) {
    // Lines arrive from 5 down to 1, so the three held are 5, 4 and 3. Counted from 0 and sorted
    // they are 2, 3 and 4, which shows that the bound keeps the first to arrive, not the first in
    // sorted order.
    for (int line = 5; line >= 1; --line)
      reader.read_line(message_line("error", "src/a.rs", line, 1));
  }
  // A line that is not a message must leave the total alone.
  reader.read_line("plain text");
  EXPECT_EQ(reader.total(), 5U);
  const std::vector<Problem> held = reader.take();
  ASSERT_EQ(held.size(), 3U);
  EXPECT_EQ(held[0].line, 2U) << "the first printed are held, sorted";
  EXPECT_EQ(held[2].line, 4U);
}

}  // namespace
}  // namespace vy::app
