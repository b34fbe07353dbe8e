/*
 * Pins down which imports and which selector names parse_css reports for a stylesheet. Each test
 * sends text through parse() and compares whole lists, so a missing, extra or reordered name
 * fails. Selector tests go through symbol_names(), which also checks the category and kind of
 * every symbol on the way. Two tables cover small cases and print the offending text on a
 * mismatch, and a fixture file covers a longer stylesheet.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/parsing/css.h"
#include "support/test_dirs.h"

namespace {

vy::ParsedFile parse(std::string_view text) {
  auto parsed = vy::parse_css(text, "styles/a.css");
  EXPECT_TRUE(parsed.has_value());
  // On failure the expectation above is recorded and an empty file returned, so the caller can go
  // on without touching a missing value.
  return parsed ? *parsed : vy::ParsedFile{};
}

std::vector<std::string> symbol_names(const vy::ParsedFile& file) {
  std::vector<std::string> names;
  for (const auto& symbol : file.symbols) {
    EXPECT_EQ(symbol.category, vy::SymbolCategory::UiComponent);
    // The kind has to carry the same name as the symbol itself.
    EXPECT_EQ(symbol.kind, vy::NodeKind::named(vy::NodeKindTag::UiComponent, symbol.name));
    names.push_back(symbol.name);
  }
  return names;
}

TEST(CssParserTest, Imports) {
  vy::ParsedFile file = parse(
      "@import url('base.css');\r\n@import 'theme.css' screen;\n   @import 'x/y.css';\n"
      "@import url(plain.css);\n@IMPORT 'caps.css';\n@import 'https://cdn/x.css';\n"
      "@import 'a.css?v=1';\n@import 'one.css'; @import 'two.css';\n/*\n@import "
      "'commented.css';\n*/\n"
      "@import 'base.css';\n");
  // The result is sorted and holds base.css once although it is imported twice, and a.css has lost
  // its ?v=1. Not reported are the unquoted url(), the upper-case @IMPORT, the https address, the
  // commented import and two.css, which follows another import on its line.
  EXPECT_EQ(file.imports,
            (std::vector<std::string>{"a.css", "base.css", "one.css", "theme.css", "x/y.css"}));
  EXPECT_TRUE(file.relations.empty());
}

TEST(CssParserTest, Selectors) {
  struct Case {
    const char* text;
    std::vector<std::string> symbols;
  };
  // Names are sorted within one rule, while rules keep their source order and a known name is not
  // repeated: .x {} .x {} a.x#y {} gives .x, then #y. A rule counts once its brace opens, even if
  // it never closes. Values such as #fff, .4 and 12.5% must not be taken for ids or classes, nor
  // braces inside comments and strings for real ones.
  const std::vector<Case> cases = {
      {".btn, #main, my-widget, div, a:hover { }", {"#main", ".btn", "my-widget"}},
      {"div.card > .card__title {}", {".card", ".card__title"}},
      {"li:nth-child(2) {} [data-role=admin] {}", {}},
      {"@media (max-width: 600px) { .menu { display: none; } }", {".menu"}},
      {".a { color: red; } .b {", {".a", ".b"}},
      {".a { color: #fff } .b {", {".a", ".b"}},
      {".a { font-family: serif } .b {", {".a", ".b"}},
      {".a { opacity: .4 }\n.b { margin: 0 }", {".a", ".b"}},
      {"/* .old */ .new {", {".new"}},
      {"/* a { */ .x /* } .y { */ {}", {".x"}},
      {".q::before { content: \"{ .no; }\"; } .r {}", {".q", ".r"}},
      {"@media screen, print and (min-resolution: 2dppx) { .m { } }", {".m"}},
      {"@keyframes spin { 12.5% { top: 0 } to { top: 1px } }", {}},
      {".a { color: red; .nested { } }", {".a", ".nested"}},
      {".x {} .x {} a.x#y {}", {".x", "#y"}},
      {". # {}", {}},
      {"no braces at all", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(symbol_names(parse(c.text)), c.symbols) << c.text;
  }
  // A sheet with only plain elements leaves the whole result empty, with no entry for the file
  // itself.
  EXPECT_EQ(parse("p { color: red }"), vy::ParsedFile{});
}

// Selectors of bootstrap's dist stylesheet, each with what a CSS reader (css-tree) takes for a
// type selector: a hyphenated word is a custom element only where an element name can stand.
TEST(CssParserTest, PseudoClassesElementsAndAttributesAreNoElements) {
  struct Case {
    const char* text;
    std::vector<std::string> symbols;
  };
  // Hyphenated words such as en-US, datetime-local and label-text stand where no element name can.
  // Arguments of :not() and :is() are selectors themselves, so other-widget counts. In the quoted
  // value a]b-c the bracket does not close the attribute; if it did, b-c would look like an
  // element.
  const std::vector<Case> cases = {
      {".btn-group > .btn:first-child {}", {".btn", ".btn-group"}},
      {".table-striped > tbody > tr:nth-of-type(odd) > * {}", {".table-striped"}},
      {"li:nth-child(2n+1) {}", {}},
      {".btn:focus-visible {}", {".btn"}},
      {"[type=search]::-webkit-search-decoration { -webkit-appearance: none; }", {}},
      {"::-webkit-file-upload-button { font: inherit; }", {}},
      {"[data-bs-theme=dark] .btn-close {}", {".btn-close"}},
      {":root, [data-bs-theme=light] {}", {}},
      {"input[type=datetime-local] {}", {}},
      {"a:not([href]):not([class]) {}", {}},
      {"[data-x=\"a]b-c\"] {}", {}},
      {".a:lang(en-US) {}", {".a"}},
      {"my-widget {}", {"my-widget"}},
      {"my-widget:hover::part(label-text) {}", {"my-widget"}},
      {"div:not(other-widget, .x) {}", {".x", "other-widget"}},
      {":is(my-widget, your-widget) > p {}", {"my-widget", "your-widget"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(symbol_names(parse(c.text)), c.symbols) << c.text;
  }
}

// Cut from a real stylesheet (the Python documentation's pygments.css): declarations without a
// final ";", colour values and comments after each rule.
TEST(CssParserTest, RealStylesheetWithCommentsAndColours) {
  std::ifstream in(std::string(VY_SOURCE_DIR) +
                   "/tests/core/parsing/fixtures/pygments_highlight.css");
  std::ostringstream text;
  text << in.rdbuf();
  // A fixture that cannot be opened reads as empty text, so the test stops here with a clear cause
  // instead of a long list mismatch.
  ASSERT_FALSE(text.str().empty());
  // Names come in order of first appearance. No entry starts with #, so no colour value was read
  // as an id.
  EXPECT_EQ(symbol_names(parse(text.str())),
            (std::vector<std::string>{
                ".linenos", ".normal", ".special", ".highlight", ".hll", ".c",  ".err",
                ".g",       ".k",      ".l",       ".n",         ".o",   ".x",  ".p",
                ".ch",      ".cm",     ".cp",      ".cpf",       ".c1",  ".cs", ".gd",
                ".ge",      ".gr",     ".gh",      ".gi",        ".go",  ".gp", ".gs"}));
}

}  // namespace
