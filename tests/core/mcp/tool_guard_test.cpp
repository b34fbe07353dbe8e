/*
 * Pins down the checks a tool call must pass before it is carried out: which paths and command
 * lines are refused, and with what text. Tables of raw JSON go through verdict, which turns the
 * guard's answer into a string, so passes and refusals are compared the same way. The command
 * table is replayed for several locales because its messages are wrapped in a localized sentence.
 * The last test calls the relative path check directly, for inputs such as an embedded NUL.
 */
#include "core/mcp/tool_guard.h"

#include <string>

#include <gtest/gtest.h>

#include "core/fs_context/path_confinement.h"
#include "guard_texts.h"

namespace vy {
namespace {

using nlohmann::ordered_json;
using namespace vy::test;

// "" when the call passes, else its message.
std::string verdict(const char* tool, const char* args_json, const char* locale = "en") {
  // The parse throws on malformed JSON, so a typing mistake in a row fails the test instead of
  // passing as a verdict.
  const auto status = validate_tool_call(ToolCall{tool, ordered_json::parse(args_json)}, locale);
  return status ? "" : status.error().message();
}

// A segment must be exactly ".." to count as traversal, so "src/..b/x.rs" passes. A path that is
// missing, empty or not a string also passes here, since type faults are reported later by the
// tool itself.
TEST(ValidateToolCall, PathRules) {
  // The write rules compare whole segments, in any letter case and with either slash: "a\.GIT\x"
  // is refused, while "a/.ostrelx/b" passes. Reading the same folders is allowed.
  const struct {
    // Names are matched exactly and the rules depend on the tool, not on a path being present, so
    // Read_File_Excerpt and git_diff pass even with "../x".
    const char* tool;
    const char* args;
    const char* message;  // "" passes
  } cases[] = {
      {"read_file_excerpt", R"({"path":"../secrets.txt"})", "parent traversal is not allowed"},
      {"read_file_excerpt", R"({"path":"src/../main.rs"})", "parent traversal is not allowed"},
      {"read_file_excerpt", R"({"path":"src/..b/x.rs"})", ""},
      {"read_file_excerpt", R"({"path":"C:\\Windows\\win.ini"})", "absolute paths are not allowed"},
      {"read_file_excerpt", R"({"path":"C:notes.txt"})", "absolute paths are not allowed"},
      {"read_file_excerpt", R"({"path":"/etc/hosts"})", "absolute paths are not allowed"},
      {"read_file_excerpt", R"({"path":"\\\\server\\share\\x"})", "absolute paths are not allowed"},
      {"read_file_excerpt", R"({"path":17})", ""},
      {"read_file_excerpt", R"({"start_line":1})", ""},
      {"read_file_excerpt", R"(["../x"])", ""},
      {"read_file_excerpt", R"({"path":""})", ""},
      {"git_diff", R"({"path":"../x"})", ""},
      {"git_commit", R"({"message":"m","path":"/etc/passwd"})", ""},
      {"get_file_tree", R"({"path":"../x"})", ""},
      {"Read_File_Excerpt", R"({"path":"../x"})", ""},
      {"write_file", R"({"path":"../x","content":""})", "parent traversal is not allowed"},
      {"write_file", R"({"path":".git/config","content":""})", kGit},
      {"write_file", R"({"path":"a\\.GIT\\x","content":""})", kGit},
      {"write_file", R"({"path":".ostrel","content":""})", kIdeFolder},
      {"write_file", R"({"path":".OSTREL/x","content":""})", kIdeFolder},
      {"write_file", R"({"path":"a/.ostrel-staging/b","content":""})", kIdeFolder},
      {"write_file", R"({"path":".ostrel/task_journal.json","content":""})", kIdeFolder},
      {"write_file", R"({"path":"a/.ostrelx/b","content":""})", ""},
      {"read_file_excerpt", R"({"path":".git/config"})", ""},
      {"read_file_excerpt", R"({"path":".ostrel/task_journal.json"})", ""},
      {"lsp_hover", R"({"path":"a\u0000b"})", "NUL bytes are not allowed in paths"},
  };
  // A tool that drops out of the guard's path rules shows up here.
  for (const char* tool :
       {"read_file_excerpt", "write_file", "list_file_symbols", "describe_file_relations",
        "get_live_diagnostics", "lsp_hover", "lsp_definition", "lsp_references",
        "lsp_list_code_actions", "lsp_rename_symbol", "lsp_apply_code_action"}) {
    EXPECT_EQ(verdict(tool, R"({"path":"/etc/hosts"})"), "absolute paths are not allowed") << tool;
  }
  for (const auto& c : cases) EXPECT_EQ(verdict(c.tool, c.args), c.message) << c.tool << c.args;
}

// The program is compared trimmed and without regard to case, but as a whole name: "  Cargo  "
// passes and "cargo.exe" does not. An empty or non-string program is not refused at this stage.
TEST(ValidateToolCall, CommandRulesInBothWrappersAndLocales) {
  // "format" is destructive only together with a drive such as "d:". Array elements that are not
  // strings are skipped, and args that is not an array is not examined.
  const struct {
    const char* tool;
    const char* args;
    const char* reason;  // "" passes
  } cases[] = {
      {"run_tests", R"({"args":["test"]})", ""},
      {"run_tests", R"({"program":"  Cargo  ","args":["test"]})", ""},
      {"run_tests", R"({"program":"","args":["test"]})", ""},
      {"run_tests", R"({"program":7,"args":["test"]})", ""},
      {"run_tests", R"({"program":"node","args":["test.js"]})", kUnsupported},
      {"run_tests", R"({"program":"python3","args":["-m","pytest"]})", kUnsupported},
      {"run_tests", R"({"program":"cargo.exe","args":["test"]})", kUnsupported},
      {"check_syntax", R"j({"program":"python","args":["-C","print(1)"]})j", kInline},
      {"check_syntax", R"({"program":"python","args":["-m","py_compile","app.py"]})", ""},
      {"run_tests", R"({"program":"cargo","args":["test","&&","RM","-RF","target"]})",
       kDestructive},
      {"run_tests", R"({"program":"cargo","args":["format"]})", ""},
      {"run_tests", R"({"program":"cargo","args":["format","d:"]})", kDestructive},
      {"run_tests", R"({"program":"cargo","args":[1,{"rm":"-rf"},"test"]})", ""},
      {"run_tests", R"({"program":"cargo","args":"rm -rf /"})", ""},
  };
  // The language is decided by the start of the locale in any case: "ru-RU" and "RU" are Russian,
  // while "en-RU" is English and "r" is too short.
  const struct {
    const char* locale;
    const char* wrapper;
  } locales[] = {{"en", kEnglish}, {"ru-RU", kRussian}, {"RU", kRussian},   {"ru", kRussian},
                 {"r", kEnglish},  {"", kEnglish},      {"en-RU", kEnglish}};
  for (const auto& locale : locales) {
    for (const auto& c : cases) {
      // Only the wrapper changes with the locale; the reason inside it stays the same.
      const std::string expected = *c.reason ? std::string(locale.wrapper) + c.reason : "";
      EXPECT_EQ(verdict(c.tool, c.args, locale.locale), expected) << locale.locale << c.args;
    }
  }
  EXPECT_EQ(rejected_tool_call_message("ru-RU", "x"), std::string(kRussian) + "x");
  EXPECT_EQ(rejected_tool_call_message("EN", "x"), std::string(kEnglish) + "x");
}

TEST(ValidateRelativePath, Forms) {
  EXPECT_TRUE(validate_relative_path(""));
  EXPECT_TRUE(validate_relative_path("a/./b"));
  EXPECT_TRUE(validate_relative_path("..b/c..d/..."));
  EXPECT_EQ(validate_relative_path("a\\..").error().message(), "parent traversal is not allowed");
  // One letter and a colon already make a drive path, even with nothing after them. In "1:x" the
  // first character is a digit, so it is an ordinary name.
  EXPECT_EQ(validate_relative_path("z:").error().message(), "absolute paths are not allowed");
  EXPECT_TRUE(validate_relative_path("1:x"));
  // The explicit length keeps the NUL, where a plain literal would end at "/". The input is
  // absolute too, so the message also shows that the NUL check comes first.
  EXPECT_EQ(validate_relative_path(std::string_view("/\0", 2)).error().message(),
            "NUL bytes are not allowed in paths");
}

}  // namespace
}  // namespace vy
