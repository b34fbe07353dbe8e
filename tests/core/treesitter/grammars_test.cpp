/*
 * Parses a short snippet with each bundled grammar and looks for an expected root and an expected
 * node kind in the printed tree, then tries queries against the Rust grammar. The parameterized
 * test goes from language to parser to tree to text; the query tests compile a pattern, run it
 * through a cursor and read the captured text back from the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/treesitter/languages.h"
#include "core/treesitter/ts.h"

namespace {

struct GrammarCase {
  const char* name;
  // Kept as a function, so building the case table calls no grammar; the test calls it when it
  // runs.
  const TSLanguage* (*language)();
  const char* snippet;
  const char* root_kind;
  const char* expected_in_tree;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const GrammarCase& c, std::ostream* os) {
  *os << c.name;
}

class GrammarTest : public testing::TestWithParam<GrammarCase> {};

TEST_P(GrammarTest, ParsesSnippetWithoutErrors) {
  const GrammarCase& c = GetParam();
  vy::ts::Parser parser;
  ASSERT_TRUE(parser.set_language(c.language())) << c.name;
  vy::ts::Tree tree = parser.parse(c.snippet);
  ASSERT_TRUE(tree);
  TSNode root = tree.root();
  EXPECT_EQ(std::string(ts_node_type(root)), c.root_kind);
  EXPECT_FALSE(ts_node_has_error(root)) << ts_node_string(root);
  // The caller has to free this string, so it is copied into text, which the failure message below
  // can still use.
  char* sexp = ts_node_string(root);
  std::string text = sexp;
  free(sexp);
  EXPECT_NE(text.find(c.expected_in_tree), std::string::npos) << text;
}

// The last argument turns each name into a test name suffix, so names must be unique and made of
// letters, digits or underscores. The typescript snippet uses the <User>x assertion, which the tsx
// grammar would read as JSX.
INSTANTIATE_TEST_SUITE_P(
    AllGrammars, GrammarTest,
    testing::Values(
        GrammarCase{"javascript", tree_sitter_javascript, "function f(a) { return <b>{a}</b>; }",
                    "program", "jsx_element"},
        GrammarCase{"typescript", tree_sitter_typescript,
                    "interface User { id: number }\nconst u = <User>x;", "program",
                    "interface_declaration"},
        GrammarCase{"tsx", tree_sitter_tsx, "export const App = (p: P) => <div>{p.x}</div>;",
                    "program", "jsx_element"},
        GrammarCase{"rust", tree_sitter_rust, "#[get(\"/\")]\nfn main() { let r#x = 1; }",
                    "source_file", "function_item"},
        GrammarCase{"html", tree_sitter_html, "<div class=\"a\"><script>let x = 1;</script></div>",
                    "document", "script_element"},
        GrammarCase{"css", tree_sitter_css, ".a > b:hover { color: red; }", "stylesheet",
                    "rule_set"}),
    [](const testing::TestParamInfo<GrammarCase>& info) { return std::string(info.param.name); });

TEST(QueryTest, CompilesAndReportsOffsetOfBadQuery) {
  auto good =
      vy::ts::Query::compile(tree_sitter_rust(), "(function_item name: (identifier) @name)");
  ASSERT_TRUE(good.has_value()) << good.error().message();
  // Capture indexes count from 0 in order of first appearance, and @name is the only one.
  EXPECT_EQ(good->capture_index("name"), 0u);

  auto bad = vy::ts::Query::compile(tree_sitter_rust(), "(no_such_node) @x");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().message().find("node type"), std::string::npos);
}

TEST(QueryTest, CapturesNamesFromSource) {
  std::string source = "fn alpha() {}\nfn beta() {}\n";
  vy::ts::Parser parser;
  parser.set_language(tree_sitter_rust());
  auto tree = parser.parse(source);
  auto query =
      vy::ts::Query::compile(tree_sitter_rust(), "(function_item name: (identifier) @name)");
  ASSERT_TRUE(query);
  vy::ts::QueryCursor cursor;
  cursor.exec(*query, tree.root());
  TSQueryMatch match;
  std::string names;
  while (cursor.next_match(&match)) {
    // The pattern has a single capture, so captures[0] is the function's name. A tree holds
    // positions, not text, so source must stay unchanged until the loop ends.
    names += std::string(vy::ts::node_text(match.captures[0].node, source)) + ";";
  }
  EXPECT_EQ(names, "alpha;beta;");
}

}  // namespace
