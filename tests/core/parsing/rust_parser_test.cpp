/*
 * Feeds short Rust snippets to the parser and compares the imports, symbols, spans and relations
 * it returns, then checks the helpers that turn use declarations into alias pairs. Most tests go
 * through parse, which unwraps the result; symbol_texts and sorted then bring symbols and
 * relations into a form that is easy to compare. The last test parses one text from several
 * threads and compares the outcomes with a parse made beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/parsing/rust.h"

namespace {

using vy::EdgeKind;
using vy::NodeKind;
using vy::NodeKindTag;
using vy::ParsedRelation;
using vy::SymbolCategory;

constexpr auto F = SymbolCategory::Function;
constexpr auto T = SymbolCategory::Type;
constexpr auto E = SymbolCategory::Endpoint;

// A failed parse is recorded without stopping the test, and an empty file comes back in its place.
// Tests that index into the symbols therefore assert the size first.
vy::ParsedFile parse(std::string_view text) {
  auto parsed = vy::parse_rust(text, std::nullopt);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message());
  return parsed ? *parsed : vy::ParsedFile{};
}

// Symbols as "Kind name" texts, in order, without spans.
std::vector<std::string> symbol_texts(const vy::ParsedFile& file) {
  std::vector<std::string> texts;
  for (const auto& symbol : file.symbols) {
    // The tag's numeric value is the index here, so the texts have to stay in the order of
    // NodeKindTag; a tag added in the middle would shift the names after it.
    static const char* kKinds[] = {"File",        "Function", "UiComponent", "Struct",
                                   "Class",       "Enum",     "Interface",   "Trait",
                                   "ApiEndpoint", "DbModel",  "Import"};
    texts.push_back(std::string(kKinds[static_cast<int>(symbol.kind.tag)]) + " " + symbol.name);
  }
  return texts;
}

// Takes its argument by value, so the caller's list keeps its order. Equal relations are not
// merged, which lets a comparison still see how often one occurs.
std::vector<ParsedRelation> sorted(std::vector<ParsedRelation> relations) {
  auto key = [](const ParsedRelation& r) {
    return std::tuple(static_cast<int>(r.kind), r.source_name, r.target_name,
                      static_cast<int>(r.target_category));
  };
  std::sort(relations.begin(), relations.end(),
            [&](const ParsedRelation& a, const ParsedRelation& b) { return key(a) < key(b); });
  return relations;
}

TEST(RustParserTest, EmptyTextGivesNothing) {
  EXPECT_EQ(parse(""), vy::ParsedFile{});
}

TEST(RustParserTest, SymbolsAndImportsTable) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> imports;
    std::vector<std::string> symbols;
  };
  // An import text loses its semicolon but keeps the blank before it, and a stray second semicolon
  // adds nothing. A struct becomes a DbModel when an attribute in the unbroken run above it
  // derives one of the model traits, here Serialize, FromRow or Queryable. A comment inside that
  // run breaks it, while one above it has no effect.
  const std::vector<Case> cases = {
      {"use texts keep inner space, pub use is a specifier",
       "use a::b ;\npub use a::B;\nuse c::{d, e};;\n",
       {"use a::b ", "pub use a::B", "use c::{d, e}"},
       {}},
      {"order: structs, enums, traits, functions",
       "fn f() {}\ntrait Tr {}\nenum En { A }\nstruct St;\n",
       {},
       {"Struct St", "Enum En", "Trait Tr", "Function f"}},
      {"derive directly above makes a model",
       "#[derive(Debug, Serialize)]\nstruct User { id: i64 }\n",
       {},
       {"DbModel User"}},
      {"a comment between attribute and struct hides it",
       "#[derive(Debug, Serialize)]\n// note\nstruct User { id: i64 }\n",
       {},
       {"Struct User"}},
      {"a doc comment above the attribute does not matter",
       "/// A user.\n#[derive(sqlx::FromRow)]\nstruct User { id: i64 }\n",
       {},
       {"DbModel User"}},
      {"derive list without a model derive",
       "#[derive(Debug, Clone)]\n#[repr(C)]\nstruct P { x: i32 }\n",
       {},
       {"Struct P"}},
      {"any earlier attribute in the run counts",
       "#[derive(Queryable)]\n#[allow(dead_code)]\nstruct Row { x: i32 }\n",
       {},
       {"DbModel Row"}},
      {"two methods named new",
       "impl A { fn new() {} }\nimpl B { fn new() {} }\n",
       {},
       {"Function new", "Function new"}},
      {"syntax errors still yield what is found", "struct Ok;\nfn broken( {\n", {}, {"Struct Ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vy::ParsedFile file = parse(c.text);
    EXPECT_EQ(file.imports, c.imports);
    std::vector<std::string> texts = symbol_texts(file);
    // The case is picked out by its name, so renaming it in the table alone would send it to the
    // full comparison. Just the first symbol is fixed here, which leaves open what the parser
    // recovers from the unfinished function.
    if (std::string(c.name) == "syntax errors still yield what is found") {
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.front(), "Struct Ok");
    } else {
      EXPECT_EQ(texts, c.symbols);
    }
  }
}

TEST(RustParserTest, SpansAreTheItemNodes) {
  vy::ParsedFile file = parse("\n  struct A {\n  x: i32 }\nfn go() {}");
  ASSERT_EQ(file.symbols.size(), 2u);
  EXPECT_EQ(file.symbols[0].span, (vy::GraphSourceSpan{1, 2, 2, 10}));
  EXPECT_EQ(file.symbols[1].span, (vy::GraphSourceSpan{3, 0, 3, 10}));
}

TEST(RustParserTest, RouteAttributes) {
  struct Case {
    const char* text;
    std::optional<NodeKind> endpoint;
  };
  // The method comes from the start of the attribute name, so getter counts as GET and put_item as
  // PUT, while ge is too short to match. A missing or empty path becomes "/". The path runs from
  // the first quote to the last, so a second quoted argument ends up inside it.
  const std::vector<Case> cases = {
      {"#[get(\"/users\")]\nasync fn list_users() {}\n",
       NodeKind::api_endpoint("GET", "/users", "list_users")},
      {"#[post]\nfn create() {}\n", NodeKind::api_endpoint("POST", "/", "create")},
      {"#[get('/x')]\nfn x() {}\n", NodeKind::api_endpoint("GET", "/x", "x")},
      {"#[get(\"/a\", guard = \"b\")]\nfn g() {}\n",
       NodeKind::api_endpoint("GET", "/a\", guard = \"b", "g")},
      {"#[getter]\nfn v() {}\n", NodeKind::api_endpoint("GET", "/", "v")},
      {"#[put_item(\"/p\")]\nfn p() {}\n", NodeKind::api_endpoint("PUT", "/p", "p")},
      {"#[delete(\"\")]\nfn d() {}\n", NodeKind::api_endpoint("DELETE", "/", "d")},
      {"#[patch(\"/q\")]\nfn q() {}\n", NodeKind::api_endpoint("PATCH", "/q", "q")},
      {"#[test]\nfn t() {}\n", std::nullopt},
      {"#[ge]\nfn short() {}\n", std::nullopt},
      // The nearest preceding attribute is read first; later ones are not read.
      {"#[post(\"/far\")]\n#[get(\"/near\")]\nfn two() {}\n",
       NodeKind::api_endpoint("GET", "/near", "two")},
      {"#[get(\"/a\")]\n// x\nfn hidden() {}\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vy::ParsedFile file = parse(c.text);
    ASSERT_FALSE(file.symbols.empty());
    EXPECT_EQ(file.symbols[0].kind.tag, NodeKindTag::Function);
    // Without a route the function stands alone; the continue also keeps the code below from
    // dereferencing an empty optional.
    if (!c.endpoint) {
      EXPECT_EQ(file.symbols.size(), 1u);
      EXPECT_TRUE(file.relations.empty());
      continue;
    }
    ASSERT_EQ(file.symbols.size(), 2u);
    const vy::ParsedSymbol& endpoint = file.symbols[1];
    // The same key, such as "GET /users", has to appear as the endpoint's name and as the source
    // of its Contains relation, since relations refer to symbols by name and category.
    std::string key = *c.endpoint->method() + " " + c.endpoint->text;
    EXPECT_EQ(endpoint.kind, *c.endpoint);
    EXPECT_EQ(endpoint.name, key);
    EXPECT_EQ(endpoint.category, E);
    EXPECT_EQ(endpoint.span, file.symbols[0].span);
    ASSERT_EQ(file.relations.size(), 1u);
    EXPECT_EQ(file.relations[0],
              (ParsedRelation{key, E, *c.endpoint->handler(), F, EdgeKind::Contains}));
  }
}

TEST(RustParserTest, RelationsTable) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<ParsedRelation> relations;  // compared after sorting
  };
  // Implements needs both names declared in the text and no generics. Instantiates is kept per
  // occurrence, so Foo::new() and Foo { x: 1 } give two relations, whereas calls give one per
  // callee. Aliases are resolved back, so t() refers to tidy. SQL strings give one reference per
  // table. Calls, instantiations and SQL need an enclosing function as their source, and the
  // innermost named one is taken.
  const std::vector<Case> cases = {
      {"implements between declared names",
       "trait Greeter {}\nstruct Bot;\nimpl Greeter for Bot {}\nimpl Bot {}\n",
       {{"Bot", T, "Greeter", T, EdgeKind::Implements}}},
      {"implements an undeclared trait",
       "struct Bot;\nimpl Greeter for Bot {}\nimpl Display for Bot {}\n",
       {}},
      {"generic implementation", "trait G {}\nstruct W<T>(T);\nimpl<T> G for W<T> {}\n", {}},
      {"instantiation by new and literal, duplicates kept",
       "struct Foo { x: i32 }\nfn make() { Foo::new(); Foo { x: 1 }; Self::new(); "
       "crate::m::Foo::new(); }\n",
       {{"make", F, "Foo", T, EdgeKind::Instantiates},
        {"make", F, "Foo", T, EdgeKind::Instantiates}}},
      {"instantiation outside a function", "struct Foo;\nconst X: Foo = Foo {};\n", {}},
      {"calls: one relation per callee, none to itself, no method or path calls",
       "fn run() { tidy(); tidy(); run(); self.save(); items.len(); Foo::bar(); }\n",
       {{"run", F, "tidy", F, EdgeKind::References}}},
      {"aliased callee",
       "use util::tidy as t;\nfn run() { t(); }\n",
       {{"run", F, "tidy", F, EdgeKind::References}}},
      {"call in a closure belongs to the function",
       "fn outer() { let c = || inner(); }\n",
       {{"outer", F, "inner", F, EdgeKind::References}}},
      {"nested function is its own scope",
       "fn outer() { fn inner() { deep(); } }\n",
       {{"inner", F, "deep", F, EdgeKind::References}}},
      {"sql in code",
       "async fn load() { sqlx::query_as::<_, User>(\"SELECT * FROM users JOIN roles ON true\"); "
       "}\n",
       {{"load", F, "roles", T, EdgeKind::References},
        {"load", F, "users", T, EdgeKind::References}}},
      {"sql nested in another call's arguments",
       "fn save() { run(sqlx :: query(\"INSERT INTO logs VALUES (1)\")); }\n",
       {{"save", F, "run", F, EdgeKind::References}, {"save", F, "logs", T, EdgeKind::References}}},
      {"sql outside every function", "static Q: () = sqlx::query(\"SELECT * FROM users\");\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vy::ParsedFile file = parse(c.text);
    // Both sides are sorted, so the order is left to RelationGroupsComeInTheirOrder.
    EXPECT_EQ(sorted(file.relations), sorted(c.relations));
  }
}

TEST(RustParserTest, RelationGroupsComeInTheirOrder) {
  vy::ParsedFile file = parse(
      "trait G {}\nstruct S;\nimpl G for S {}\n#[get(\"/s\")]\nfn h() { S::new(); other(); "
      "sqlx::query(\"SELECT 1 FROM t\"); }\n");
  std::vector<EdgeKind> kinds;
  for (const auto& relation : file.relations) kinds.push_back(relation.kind);
  // The two References at the end are of different origin: the plain call to other comes before
  // the table t from the SQL text.
  EXPECT_EQ(kinds,
            (std::vector<EdgeKind>{EdgeKind::Contains, EdgeKind::Implements, EdgeKind::Instantiates,
                                   EdgeKind::References, EdgeKind::References}));
  EXPECT_EQ(file.relations[3].target_name, "other");
  EXPECT_EQ(file.relations[4].target_name, "t");
}

TEST(RustUseTreeTest, Aliases) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Pairs hold the local name first and the original second. An item without an alias maps to
  // itself, and self and globs yield no pair. A pub use yields none either, though the parser does
  // list it among the imports.
  EXPECT_EQ(vy::use_declaration_aliases("use crate::db::{fetch_user as get_user, User, self};"),
            (Pairs{{"get_user", "fetch_user"}, {"User", "User"}}));
  EXPECT_EQ(vy::use_declaration_aliases("use std::collections::HashMap;"),
            (Pairs{{"HashMap", "HashMap"}}));
  EXPECT_EQ(vy::use_declaration_aliases("use super::*;"), Pairs{});
  EXPECT_EQ(vy::use_declaration_aliases("pub use a::B;"), Pairs{});
  EXPECT_EQ(vy::use_declaration_aliases("use a::b as c;"), (Pairs{{"c", "b"}}));
  EXPECT_EQ(vy::expand_rust_use_tree(" self "), std::nullopt);
  EXPECT_EQ(vy::expand_rust_use_tree("*"), std::nullopt);
  EXPECT_EQ(vy::expand_rust_use_tree("a::"), std::nullopt);
  EXPECT_EQ(vy::expand_rust_use_tree("a::b as c as d"),
            (std::pair<std::string, std::string>{"c", "b"}));
}

}  // namespace

namespace {

// Parses share the compiled query; concurrent calls must each get the whole, same result.
TEST(RustParserTest, ConcurrentParsesAgree) {
  const std::string text =
      "#[derive(Serialize)]\nstruct User;\n#[get(\"/u\")]\nfn list() { User::new(); helper(); }\n";
  const vy::ParsedFile expected = parse(text);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // Calls the parser directly, so that the threads report through the atomic counter alone
        // and the one expectation runs after the join.
        auto parsed = vy::parse_rust(text, std::nullopt);
        if (!parsed || *parsed != expected) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // User, list and the endpoint "GET /u" make three, which rules out agreement on an empty or
  // partial result.
  EXPECT_EQ(expected.symbols.size(), 3u);
}

}  // namespace
