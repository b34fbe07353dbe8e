/*
 * Runs the HTML parser on short in-memory pages and compares the component names, imports and
 * relations it reports. parse() turns a page into a ParsedFile; symbol_names() and targets()
 * flatten that into string lists and, on the way, check the fields that must be alike in every
 * entry. The table tests then compare whole lists, so order and repeats count as well as content.
 * The last test skips the parser and calls the attribute, handler and reference helpers directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parsing/html.h"
#include "core/parsing/internal/markup_scan.h"

namespace {

using vy::SymbolCategory;

// On a parse error the test is marked failed and an empty file is returned, so a caller that asks
// for symbols.at(0) gets an exception instead of reading past the end. The default path is what
// makes "document:index.html" the first symbol in the tables below.
vy::ParsedFile parse(std::string_view text,
                     std::optional<std::string_view> path = "site/index.html") {
  auto parsed = vy::parse_html(text, path);
  EXPECT_TRUE(parsed.has_value());
  return parsed ? *parsed : vy::ParsedFile{};
}

// Each symbol must be a UI component whose kind repeats its name and which carries no span; the
// checks sit here so that every table case makes them.
std::vector<std::string> symbol_names(const vy::ParsedFile& file) {
  std::vector<std::string> names;
  for (const auto& symbol : file.symbols) {
    EXPECT_EQ(symbol.category, SymbolCategory::UiComponent);
    EXPECT_EQ(symbol.kind, vy::NodeKind::named(vy::NodeKindTag::UiComponent, symbol.name));
    EXPECT_EQ(symbol.span, std::nullopt);
    names.push_back(symbol.name);
  }
  return names;
}

// Relation targets as "category:name" (all relations start at the document).
std::vector<std::string> targets(const vy::ParsedFile& file) {
  std::vector<std::string> out;
  for (const auto& relation : file.relations) {
    // The document is the first symbol, and every relation has to start there.
    EXPECT_EQ(relation.source_name, file.symbols.at(0).name);
    EXPECT_EQ(relation.kind, vy::EdgeKind::References);
    // Anything that is neither a component nor an endpoint prints as "fn".
    const char* category = relation.target_category == SymbolCategory::UiComponent ? "ui"
                           : relation.target_category == SymbolCategory::Endpoint  ? "endpoint"
                                                                                   : "fn";
    out.push_back(std::string(category) + ":" + relation.target_name);
  }
  return out;
}

// The name comes from the last path component, after a slash or a backslash. Without a path, or
// with one that ends in "..", it falls back to index.html. A page without tags still yields its
// document symbol.
TEST(HtmlParserTest, DocumentName) {
  EXPECT_EQ(parse("", std::nullopt).symbols.at(0).name, "document:index.html");
  EXPECT_EQ(parse("", "site/..").symbols.at(0).name, "document:index.html");
  EXPECT_EQ(parse("", "site/about.htm").symbols.at(0).name, "document:about.htm");
  EXPECT_EQ(parse("", "site\\about.htm").symbols.at(0).name, "document:about.htm");
  vy::ParsedFile plain = parse("just text, no tags");
  EXPECT_EQ(plain.symbols.size(), 1u);
  EXPECT_TRUE(plain.imports.empty());
  EXPECT_TRUE(plain.relations.empty());
}

TEST(HtmlParserTest, Imports) {
  struct Case {
    const char* page;
    std::vector<std::string> imports;
  };
  // Tag names, attribute names and rel values match in any letter case, while the href keeps its
  // own. The rel value is compared whole, so " stylesheet" and "stylesheet preload" import
  // nothing. Imports come out sorted and without repeats: "app.css?v=3#x" loses its query and
  // fragment and merges with the later "app.css". A tag ends at the first ">", even inside quotes,
  // so "a>b.css" is read as "a".
  const std::vector<Case> cases = {
      {"<LINK REL=STYLESHEET HREF=\"Main.CSS\">", {"Main.CSS"}},
      {"<link rel=\" stylesheet\" href=\"a.css\"><link rel=\"stylesheet preload\" href=\"b.css\">",
       {}},
      {"<link rel=icon href=fav.png>", {}},
      {"<link rel=preload href=p.js><link rel=modulepreload href=m.js>", {"m.js", "p.js"}},
      {"<link rel=stylesheet href=http://x/a.css><link rel=stylesheet href=https://x/a.css>"
       "<link rel=stylesheet href=//cdn/a.css><link rel=stylesheet href=data:x>"
       "<link rel=stylesheet href=#top><link rel=stylesheet href='  '>",
       {}},
      {"<link rel=stylesheet href=\"app.css?v=3#x\"><script src=./app.css></script>"
       "<link rel=stylesheet href=app.css>",
       {"./app.css", "app.css"}},
      {"<script type=module src=\"./main.js\"></script><script>let a = 1;</script>", {"./main.js"}},
      {"<link rel=stylesheet href=\"a>b.css\">", {"a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.page).imports, c.imports) << c.page;
  }
}

TEST(HtmlParserTest, SymbolsAndRelations) {
  struct Case {
    const char* page;
    std::vector<std::string> symbols;  // after the document
    std::vector<std::string> targets;
  };
  // A symbol is listed once, but each use adds a relation: "card card--wide card" gives two
  // symbols and three targets. A form without a method counts as GET, and a blank action gives
  // nothing. Of two equal attributes the last wins. Handler attributes are taken in name order,
  // "on" before "onclick", and a name before a parenthesis counts as a call, even "if". A comment
  // also ends at its first ">", which hides the div in one case and exposes it in the other.
  const std::vector<Case> cases = {
      {"<form action=\"/api/login\" method=post></form>", {}, {"endpoint:POST /api/login"}},
      {"<form action=\"/api/login\"><form action=/x method=\"\"><form action='  ' method=post>",
       {},
       {"endpoint:GET /api/login", "endpoint:GET /x"}},
      {"<div id=\" main \"></div><p id=main>", {"#main"}, {"ui:#main", "ui:#main"}},
      {"<div class=\"card card--wide card\">",
       {".card", ".card--wide"},
       {"ui:.card", "ui:.card--wide", "ui:.card"}},
      {"<my-widget></my-widget><My-Widget/><span>",
       {"my-widget"},
       {"ui:my-widget", "ui:my-widget"}},
      {"<button onclick=\"validate(); save (true)\">", {}, {"fn:save", "fn:validate"}},
      {"<a onClick=\"if (ok) send()\" on=\"form.submit()\">",
       {},
       {"fn:submit", "fn:if", "fn:send"}},
      {"<div id=a id=b>", {"#b"}, {"ui:#b"}},
      {"<!-- <div id=hidden> --><div id=shown>", {"#shown"}, {"ui:#shown"}},
      {"<!-- a > b <div id=b> -->", {"#b"}, {"ui:#b"}},
      {"<   div   id=spaced  >", {"#spaced"}, {"ui:#spaced"}},
      {"<br/><img/ id=x>", {"#x"}, {"ui:#x"}},
      {"<div id=1 class=x <div id=2>", {"#2", ".x"}, {"ui:#2", "ui:.x"}},
      {"text < no close", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    vy::ParsedFile file = parse(c.page);
    std::vector<std::string> expected_symbols{"document:index.html"};
    expected_symbols.insert(expected_symbols.end(), c.symbols.begin(), c.symbols.end());
    EXPECT_EQ(symbol_names(file), expected_symbols);
    EXPECT_EQ(targets(file), c.targets);
  }
}

TEST(HtmlAttributesTest, Reader) {
  using Map = std::map<std::string, std::string>;
  // The first word is the tag name and is skipped. Attribute names are lowercased, a missing value
  // becomes an empty string, and a stray "=" is passed over, so "=f/" yields "f" without a value.
  EXPECT_EQ(vy::parse_tag_attributes("tag A=1 b = 'two words' c=\"x\" d e=/ =f/ g= "),
            (Map{{"a", "1"},
                 {"b", "two words"},
                 {"c", "x"},
                 {"d", ""},
                 {"e", "/"},
                 {"f", ""},
                 {"g", ""}}));
  EXPECT_EQ(vy::parse_tag_attributes("t x='unclosed"), (Map{{"x", "unclosed"}}));
  EXPECT_EQ(vy::parse_tag_attributes("br/"), (Map{}));
  // Only the name right before the parenthesis counts: "b.c ( )" gives "c" and "9d()" gives "d".
  // The repeated "a" is reported once.
  EXPECT_EQ(vy::collect_handler_calls("a(); b.c ( ); 9d(); a()"),
            (std::vector<std::string>{"a", "c", "d"}));
  // Spaces are trimmed and the text is cut at the first "?" or "#"; if nothing is left, there is
  // no reference.
  EXPECT_EQ(vy::normalize_local_reference(" ./x.css?v#y "), "./x.css");
  EXPECT_EQ(vy::normalize_local_reference("?only"), std::nullopt);
}

}  // namespace
