/*
 * Checks parse_python on short snippets: import specifiers, function and class symbols, base-class
 * relations, and endpoints built from route decorators. Declarations are recognised line by line,
 * with two pieces of state carried between lines: a route waiting for its function, and a string
 * that is still open. Several tests exist to show when that state is kept, replaced or cleared.
 * Imports and route decorators use parameterized suites, and the rest are single tests.
 */
#include "core/parsing/python.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parsing/scanners/scanner_test_support.h"

namespace vy {
namespace {

using namespace scanner_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every snippet is parsed under the same path. Relative imports are still expected in their
// written form, such as ".models", not resolved against it.
ParsedFile parse(std::string_view text) {
  auto file = parse_python(text, std::string_view("app/main.py"));
  EXPECT_TRUE(file.has_value());
  return file.value_or(ParsedFile{});
}

// One snippet with the specifiers expected from it, in order and with duplicates kept.
struct ImportCase {
  const char* text;
  std::vector<std::string> imports;
};

class PythonImports : public ::testing::TestWithParam<ImportCase> {};

TEST_P(PythonImports, YieldsSpecifiersInOrder) {
  // Streams the snippet into the failure message, as parameterized cases are otherwise told apart
  // by index.
  EXPECT_EQ(parse(GetParam().text).imports, GetParam().imports) << GetParam().text;
}

// "from M import A" gives the module first and then M.A, while names after "as" are dropped: "from
// pkg.mod import A, B as C" becomes pkg.mod, pkg.mod.A, pkg.mod.B. A star adds nothing beyond the
// module, an unfinished "from pkg" gives nothing, and blank items between commas are skipped.
INSTANTIATE_TEST_SUITE_P(
    Lines, PythonImports,
    ::testing::Values(
        ImportCase{"import os, sys as system, json", {"os", "sys", "json"}},
        ImportCase{"import a.b.c as d", {"a.b.c"}},
        ImportCase{"from pkg.mod import A, B as C", {"pkg.mod", "pkg.mod.A", "pkg.mod.B"}},
        ImportCase{"from pkg import *", {"pkg"}}, ImportCase{"import *", {"*"}},
        // A module made only of dots joins its names directly.
        ImportCase{"from . import views", {".", ".views"}},
        ImportCase{"from .. import a, b", {"..", "..a", "..b"}},
        ImportCase{"from .models import User", {".models", ".models.User"}},
        ImportCase{"from pkg import (A, B)", {"pkg", "pkg.(A", "pkg.B)"}},
        ImportCase{"from pkg", {}}, ImportCase{"import os  # system", {"os  # system"}},
        ImportCase{"  import os\nimport os", {"os", "os"}}, ImportCase{"import ,  , x", {"x"}}));

TEST(PythonParser, FunctionsAndClassesWithLineSpans) {
  const ParsedFile file = parse(
      "class Base:\n"
      "    def method(self):\n"
      "        pass\n"
      "async def handler(request):\n"
      "class Child(Base, mixins.Audit):\n"
      "def f(): pass\n"
      "def f(): pass\n");
  // Spans cover the declaration line alone, without indentation, so method runs from 4 to 21. An
  // async function starts at the word async, and the two definitions of f both stay.
  EXPECT_THAT(
      file.symbols,
      ElementsAre(named("Base", SymbolCategory::Type, NodeKindTag::Class, span(0, 0, 11)),
                  named("method", SymbolCategory::Function, NodeKindTag::Function, span(1, 4, 21)),
                  named("handler", SymbolCategory::Function, NodeKindTag::Function, span(3, 0, 27)),
                  named("Child", SymbolCategory::Type, NodeKindTag::Class, span(4, 0, 32)),
                  named("f", SymbolCategory::Function, NodeKindTag::Function, span(5, 0, 13)),
                  named("f", SymbolCategory::Function, NodeKindTag::Function, span(6, 0, 13))));
  // The base declared in another module is dropped by the final filter.
  EXPECT_THAT(file.relations, ElementsAre(rel("Child", SymbolCategory::Type, "Base",
                                              SymbolCategory::Type, EdgeKind::Inherits)));
}

TEST(PythonParser, InheritanceToLaterClassSurvivesFilter) {
  const ParsedFile file = parse("class A(B, Generic[T]):\nclass B:\nclass Generic[T]:\n");
  EXPECT_THAT(names_of(file.symbols), ElementsAre("A", "B", "Generic[T]"));
  // Class names and bases keep their brackets, so "Generic[T]" matches only because both sides are
  // written alike. Both bases are declared after A, which means filtering has to wait until the
  // whole text is read.
  EXPECT_THAT(
      file.relations,
      ElementsAre(
          rel("A", SymbolCategory::Type, "B", SymbolCategory::Type, EdgeKind::Inherits),
          rel("A", SymbolCategory::Type, "Generic[T]", SymbolCategory::Type, EdgeKind::Inherits)));
}

TEST(PythonParser, ClassLinesWithoutName) {
  // The colon is not required for a class to be recognised.
  EXPECT_THAT(names_of(parse("class Plain:\nclass Plain\n").symbols),
              ElementsAre("Plain", "Plain"));
  EXPECT_THAT(parse("class (Base):\nclass :\ndef (x):\n").symbols, IsEmpty());
  // A class line without a name clears a pending route.
  EXPECT_THAT(names_of(parse("@app.get('/a')\nclass (Base):\ndef f():\n").symbols),
              ElementsAre("f"));
}

TEST(PythonParser, RouteDecoratorReachesFunctionAcrossDecoratorsCommentsAndBlanks) {
  const ParsedFile file = parse(
      "@router.get('/items/{id}')\n"
      "@requires_auth\n"
      "# comment\n"
      "\n"
      "async def read_item(id):\n");
  // The function comes first, then its endpoint, and both carry the span of the def line rather
  // than that of the decorator.
  EXPECT_THAT(file.symbols,
              ElementsAre(named("read_item", SymbolCategory::Function, NodeKindTag::Function,
                                span(4, 0, 24)),
                          endpoint("GET", "/items/{id}", "read_item", span(4, 0, 24))));
  // The endpoint is the source and the function its target, joined by Contains.
  EXPECT_THAT(file.relations,
              ElementsAre(rel("GET /items/{id}", SymbolCategory::Endpoint, "read_item",
                              SymbolCategory::Function, EdgeKind::Contains)));
}

// A decorated snippet and the symbol names expected from it; an endpoint appears as method and
// path, after its function.
struct RouteCase {
  const char* text;
  std::vector<std::string> names;
};

class PythonRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(PythonRoutes, EndpointKeys) {
  EXPECT_EQ(names_of(parse(GetParam().text).symbols), GetParam().names);
}

// The word before the parenthesis, in any case, decides the HTTP method: "@App.Patch('/x')" gives
// PATCH /x, while route gives nothing. Missing arguments mean the path "/". A second route
// decorator replaces the first, another statement clears the pending route, and a def uses it up,
// so g gets none. A decorator whose path stands on a later line makes no endpoint.
INSTANTIATE_TEST_SUITE_P(
    Decorators, PythonRoutes,
    ::testing::Values(RouteCase{"@app.delete()\ndef remove():", {"remove", "DELETE /"}},
                      RouteCase{"@App.Patch('/x')\ndef p():", {"p", "PATCH /x"}},
                      RouteCase{"@app.post(\"/login\", status_code=201)\ndef login():",
                                {"login", "POST /login"}},
                      RouteCase{"@app.route('/a', methods=['POST'])\ndef f():", {"f"}},
                      RouteCase{"@app.get('/a')\nx = 1\ndef f():", {"f"}},
                      RouteCase{"@app.get('/a')\n@app.post('/b')\ndef f():", {"f", "POST /b"}},
                      RouteCase{"@app.get(\n    '/a',\n)\ndef f():", {"f"}},
                      RouteCase{"@x)(\ndef f():", {"f"}},
                      RouteCase{"@get('/top')\ndef f():\ndef g():", {"f", "GET /top", "g"}},
                      RouteCase{"@app.get('/a')\nimport os\ndef f():", {"f"}},
                      RouteCase{"@app.get('/a')\n", {}}));

TEST(PythonParser, CrLfReadsLikeLf) {
  const std::string lf = "@app.get('/a')\ndef f():\n    class C(B):\nclass B:\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Compares whole results, so a carriage return left in a name, path or span would show up here.
  EXPECT_EQ(parse(lf), parse(crlf));
}

// The 3-byte indent puts the start at 3, and the 8 bytes of "def f():" put the end at 11. The
// literal is split because the d of def would otherwise join the hex escape.
TEST(PythonParser, NonAsciiIndentationCountsBytes) {
  // U+3000 is white space of three bytes.
  const ParsedFile file = parse(
      "\xE3\x80\x80"
      "def f():");
  ASSERT_EQ(file.symbols.size(), 1u);
  EXPECT_EQ(file.symbols[0].span, span(0, 3, 11));
}

TEST(PythonParser, TextInsideStringsDeclaresNothing) {
  struct Case {
    const char* text;
    std::vector<std::string> symbols;
  };
  // Each hidden declaration sits at the start of a line, where it would be found if the open
  // string were not tracked. In the second case one string closes and another opens on the same
  // line. In the last, the two backslashes escape each other, so the quote after them does close
  // the string.
  const std::vector<Case> cases = {
      {"def f():\n    \"\"\"Usage:\n\n    class C(Base):\n        def m(self): ...\n    \"\"\"\n"
       "def g(): pass\n",
       {"f", "g"}},
      {"x = '''\ndef hidden():\n''' ; y = \"\"\"\nclass Hidden:\n\"\"\"\nclass Shown:\n",
       {"Shown"}},
      // A triple quote inside a one-quote string, or after "#", opens nothing.
      {"a = \"'''\"  # \"\"\"\ndef f(): pass\n", {"f"}},
      // Escaped quotes do not close a string; raw and byte prefixes belong to it.
      {"s = r\"\"\"\\\"\"\"\ndef hidden(): pass\n\"\"\"\ndef f(): pass\n", {"f"}},
      {"s = br'''x\ndef hidden(): pass\n'''\ndef f(): pass\n", {"f"}},
      // A one-quote string continued by a backslash goes on to the next line.
      {"s = 'one \\\ndef hidden(): pass'\ndef f(): pass\n", {"f"}},
      // An unclosed one-quote string ends with its line.
      {"s = 'open\ndef f(): pass\n", {"f"}},
      {"s = 'a\\\\'\ndef f(): pass\n", {"f"}},
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(parse(c.text).symbols), c.symbols) << c.text;
}

TEST(PythonParser, LinesInsideStringsImportNothingAndEndAPendingRoute) {
  const ParsedFile file = parse(
      "doc = \"\"\"\nimport os\nfrom a import b\n\"\"\"\n"
      "@app.get('/a')\n\"\"\"note\n\"\"\"\ndef f(): pass\n");
  EXPECT_THAT(file.imports, IsEmpty());
  // The string between decorator and def counts as a statement, so f is declared but no GET /a
  // endpoint follows.
  EXPECT_THAT(names_of(file.symbols), ElementsAre("f"));
}

}  // namespace
}  // namespace vy
