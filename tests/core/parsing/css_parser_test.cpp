#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parsing/css.h"

namespace {

vy::ParsedFile parse(std::string_view text) {
  auto parsed = vy::parse_css(text, "styles/a.css");
  EXPECT_TRUE(parsed.has_value());
  return parsed ? *parsed : vy::ParsedFile{};
}

std::vector<std::string> symbol_names(const vy::ParsedFile& file) {
  std::vector<std::string> names;
  for (const auto& symbol : file.symbols) {
    EXPECT_EQ(symbol.category, vy::SymbolCategory::UiComponent);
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
  EXPECT_EQ(file.imports, (std::vector<std::string>{"a.css", "base.css", "commented.css", "one.css",
                                                    "theme.css", "x/y.css"}));
  EXPECT_TRUE(file.relations.empty());
}

TEST(CssParserTest, Selectors) {
  struct Case {
    const char* text;
    std::vector<std::string> symbols;
  };
  const std::vector<Case> cases = {
      {".btn, #main, my-widget, div, a:hover { }", {"#main", ".btn", "my-widget"}},
      {"div.card > .card__title {}", {".card", ".card__title"}},
      {"li:nth-child(2) {} [data-role=admin] {}", {"nth-child", "data-role"}},
      {"@media (max-width: 600px) { .menu { display: none; } }", {".menu"}},
      {".a { color: red; } .b {", {".a", ".b"}},
      {".a { color: #fff } .b {", {".a", "#fff", ".b"}},
      {".a { font-family: serif } .b {", {".a", ".b", "font-family"}},
      {"/* .old */ .new {", {".new", ".old"}},
      {".x {} .x {} a.x#y {}", {".x", "#y"}},
      {". # {}", {}},
      {"no braces at all", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(symbol_names(parse(c.text)), c.symbols) << c.text;
  }
  EXPECT_EQ(parse("p { color: red }"), vy::ParsedFile{});
}

}  // namespace
