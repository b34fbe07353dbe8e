// The JavaScript, TypeScript and TSX parse functions: what each dialect gives for the same source.
#include <gtest/gtest.h>

#include <string>

#include "core/parsing/registry.h"
#include "core/parsing/typescript/parser.h"
#include "core/parsing/typescript/ts_test_helpers.h"

namespace vy::typescript {
namespace {

using test::has_relation;
using test::relations_of_kind;
using test::symbol_rows;
using C = SymbolCategory;
using T = NodeKindTag;

// Ts and Tsx go through the same parse function and differ in one flag, JSX on or off; Js has its
// own entry point. Several tests below give one text to more than one dialect and expect different
// facts.
enum class Dialect { Js, Ts, Tsx };

// Gives a plain ParsedFile so that tests can compare fields directly. The default path has no
// extension and is not a route file name, so no endpoints come from the path unless a test passes
// one.
ParsedFile parse(Dialect dialect, std::string_view text, std::string_view path = "src/file") {
  Result<ParsedFile> parsed = dialect == Dialect::Js
                                  ? parse_javascript(text, path)
                                  : parse_typescript(text, path, dialect == Dialect::Tsx);
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A failed parse
  // is recorded here and the caller goes on with an empty file.
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message());
  return parsed ? *parsed : ParsedFile{};
}

// JavaScript gives a sorted list without duplicates and counts `require` at any depth: the two
// imports of ./a become one entry, and ./b, found inside f after ./c, comes before it. TypeScript
// keeps one entry per import statement, so ./a stands twice, and it leaves `require` out.
TEST(TypeScriptParser, ImportsAndRequirePerDialect) {
  std::string text =
      "import a from \"./a\";\nimport { x as y } from './a';\nconst c = require('./c');\n"
      "function f() { return require(\"./b\"); }\n";
  EXPECT_EQ(parse(Dialect::Js, text).imports, (std::vector<std::string>{"./a", "./b", "./c"}));
  EXPECT_EQ(parse(Dialect::Ts, text).imports, (std::vector<std::string>{"./a", "./a"}));
  EXPECT_EQ(parse(Dialect::Tsx, text).imports, (std::vector<std::string>{"./a", "./a"}));
  // The helper also returns an empty file when parsing fails, so equality alone would not show
  // success; its own EXPECT does that. Empty input has to be a successful parse without facts.
  EXPECT_EQ(parse(Dialect::Js, ""), ParsedFile{});
  EXPECT_EQ(parse(Dialect::Ts, ""), ParsedFile{});
}

TEST(TypeScriptParser, JsxComponentsOnlyWhereJsxParses) {
  struct Row {
    Dialect dialect;
    std::string text;
    std::vector<std::tuple<std::string, C, T>> symbols;
  };
  // JSX anywhere inside a function makes it a component, whatever the case of its name: `outer`
  // becomes one through the <b/> that Inner returns, while the same nesting around `return 1`
  // gives two plain functions. A function expression bound to a const is a symbol in JavaScript
  // and gives nothing in TypeScript.
  std::vector<Row> rows = {
      {Dialect::Js,
       "function Card() { return <div/> }",
       {{"Card", C::UiComponent, T::UiComponent}}},
      {Dialect::Tsx,
       "function Card() { return <div/> }",
       {{"Card", C::UiComponent, T::UiComponent}}},
      {Dialect::Ts, "function Card() { return 1 }", {{"Card", C::Function, T::Function}}},
      {Dialect::Tsx, "const Row = () => <li/>;", {{"Row", C::UiComponent, T::UiComponent}}},
      {Dialect::Js, "const f = function () {};", {{"f", C::Function, T::Function}}},
      {Dialect::Ts, "const f = function () {};", {}},
      // A component nested in a plain function is still found.
      {Dialect::Tsx,
       "function outer() { function Inner() { return <b/> } }",
       {{"outer", C::UiComponent, T::UiComponent}, {"Inner", C::UiComponent, T::UiComponent}}},
      {Dialect::Tsx,
       "function outer() { function inner() { return 1 } }",
       {{"outer", C::Function, T::Function}, {"inner", C::Function, T::Function}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The comparison includes order, so a row lists its symbols as the parser returns them, the
    // outer function before the nested one.
    EXPECT_EQ(symbol_rows(parse(row.dialect, row.text)), row.symbols);
  }
  // The same JSX text in a .ts file does not parse as JSX: no component.
  for (const auto& [name, category, tag] :
       symbol_rows(parse(Dialect::Ts, "function Card() { return <div/> }"))) {
    // Rules out the component category and nothing more. What error recovery makes of the tags in
    // a .ts file is left open, so a change in the grammar's recovery does not break this test.
    EXPECT_NE(category, C::UiComponent) << name;
  }
}

TEST(TypeScriptParser, AppRouterRouteFiles) {
  // Four exports, two endpoints: the method name is matched without regard to case, so `post`
  // counts, but `head` gives no endpoint, and neither does PUT, which is an arrow function in a
  // const.
  std::string text =
      "export async function GET() {}\nexport function post() {}\nexport function head() {}\n"
      "export const PUT = () => {};\n";
  // The URL comes from the directories: src/ before the app/api pair and the file name after it
  // are dropped, which turns src/app/api/users/route.ts into /api/users.
  ParsedFile file = parse(Dialect::Ts, text, "src/app/api/users/route.ts");
  EXPECT_EQ(symbol_rows(file), (std::vector<std::tuple<std::string, C, T>>{
                                   {"GET", C::Function, T::Function},
                                   {"GET /api/users", C::Endpoint, T::ApiEndpoint},
                                   {"post", C::Function, T::Function},
                                   {"POST /api/users", C::Endpoint, T::ApiEndpoint},
                                   {"head", C::Function, T::Function},
                                   {"PUT", C::Function, T::Function}}));
  // Index 3 is the POST endpoint, since an endpoint directly follows its handler. The method is
  // upper case in the kind, while the handler keeps its spelling `post`, which is what ties it to
  // the function symbol.
  EXPECT_EQ(file.symbols[3].kind, NodeKind::api_endpoint("POST", "/api/users", "post"));
  // The edge runs from the endpoint to its handler, not the other way round. `head` and PUT have
  // no endpoint and so no edge.
  EXPECT_EQ(relations_of_kind(file, EdgeKind::Contains),
            (std::vector<ParsedRelation>{
                {"GET /api/users", C::Endpoint, "GET", C::Function, EdgeKind::Contains},
                {"POST /api/users", C::Endpoint, "post", C::Function, EdgeKind::Contains}}));

  // No app/api pair: "/api"; the JavaScript names are route.js/route.jsx only.
  EXPECT_EQ(parse(Dialect::Ts, "export function GET() {}", "pages/route.ts").symbols.at(1).name,
            "GET /api");
  // Index 0 is the function and index 1 the endpoint. `at` throws when the endpoint is absent, so
  // the test fails instead of reading past the end.
  EXPECT_EQ(parse(Dialect::Js, "export function GET() {}", "app/api/x/route.js").symbols.at(1).name,
            "GET /api/x");
  // The file name has to fit the parser as well: route.ts under the JavaScript parser, and
  // route.js under the TypeScript one below, leave the function as the single symbol.
  EXPECT_EQ(parse(Dialect::Js, "export function GET() {}", "app/api/x/route.ts").symbols.size(),
            1u);
  EXPECT_EQ(parse(Dialect::Ts, "export function GET() {}", "app/api/x/route.js").symbols.size(),
            1u);
}

TEST(TypeScriptParser, DecoratorsOnTheClassAndOnItsExport) {
  ParsedFile file = parse(Dialect::Ts,
                          "@Entity() class User {}\n@Entity() export class Post {}\n"
                          "@ModelAttribute() class Form {}\n@Injectable() class Service {}\n");
  // Entity and ModelAttribute mark a model, Injectable does not. The category stays Type in all
  // four cases; the tag alone tells a model from an ordinary class.
  EXPECT_EQ(symbol_rows(file),
            (std::vector<std::tuple<std::string, C, T>>{{"User", C::Type, T::DbModel},
                                                        {"Post", C::Type, T::DbModel},
                                                        {"Form", C::Type, T::DbModel},
                                                        {"Service", C::Type, T::Class}}));
  // TypeORM's forms: a decorator before `export` or `export default` belongs to the class.
  const std::vector<std::pair<std::string, T>> rows = {
      {"@Entity()\nexport class User {}\n", T::DbModel},
      {"@Entity()\nexport default class User {}\n", T::DbModel},
      {"@Entity()\nclass User {}\n", T::DbModel},
      {"@Entity({\n  name: \"users\",\n  schema: \"app\",\n})\nexport class User {}\n", T::DbModel},
      {"@Entity(\"users\")\n@Index([\"email\"])\nexport class User {}\n", T::DbModel},
      {"export @Entity() class User {}\n", T::DbModel},
      {"@Injectable()\nexport class User {}\n", T::Class},
      {"@Injectable()\nexport default class User {}\n", T::Class},
      {"export class User {}\n", T::Class},
  };
  // Each text declares one class named User, so the rows differ just in where the decorators
  // stand, what arguments they take and which tag results. The Injectable rows and the undecorated
  // one guard against tagging every exported class as a model.
  for (const auto& [text, kind] : rows) {
    SCOPED_TRACE(text);
    auto symbols = symbol_rows(parse(Dialect::Ts, text));
    // Stops before the indexing below if the class is lost or reported twice, for instance once
    // for the export and once for the declaration.
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(std::get<0>(symbols[0]), "User");
    EXPECT_EQ(std::get<2>(symbols[0]), kind);
  }
  // JavaScript has no model classes.
  EXPECT_EQ(std::get<2>(symbol_rows(parse(Dialect::Js, "@Entity() class User {}")).at(0)),
            T::Class);
}

TEST(TypeScriptParser, TypesInterfacesAndHeritageOrder) {
  std::string text =
      "interface I {}\nenum E { A }\nclass A extends B implements I, J {}\n"
      "class G extends Base<Props> {}\nabstract class Z extends B {}\n";
  ParsedFile file = parse(Dialect::Ts, text);
  EXPECT_EQ(symbol_rows(file),
            (std::vector<std::tuple<std::string, C, T>>{{"A", C::Type, T::Class},
                                                        {"G", C::Type, T::Class},
                                                        {"Z", C::Type, T::Class},
                                                        {"I", C::Type, T::Interface},
                                                        {"E", C::Type, T::Enum}}));
  std::vector<ParsedRelation> heritage;
  // Filters both kinds in one pass to keep their relative order. Two calls of relations_of_kind
  // would separate the extends edges from the implements edges and hide the order this test fixes.
  for (const ParsedRelation& r : file.relations) {
    if (r.kind == EdgeKind::Inherits || r.kind == EdgeKind::Implements) heritage.push_back(r);
  }
  // Walk order: later classes first; within a class extends, then the implements list backwards.
  EXPECT_EQ(heritage,
            (std::vector<ParsedRelation>{{"Z", C::Type, "B", C::Type, EdgeKind::Inherits},
                                         {"G", C::Type, "Props", C::Type, EdgeKind::Inherits},
                                         {"A", C::Type, "B", C::Type, EdgeKind::Inherits},
                                         {"A", C::Type, "J", C::Type, EdgeKind::Implements},
                                         {"A", C::Type, "I", C::Type, EdgeKind::Implements}}));
  // The JavaScript parser records no inheritance edge, even for a plain `extends`.
  EXPECT_TRUE(
      relations_of_kind(parse(Dialect::Js, "class A extends B {}"), EdgeKind::Inherits).empty());
}

TEST(TypeScriptParser, ConstructorAndCallPairs) {
  // Covers one case per rule: a repeated call, an imported alias, a member call, a self-call, a
  // construction of an undeclared type, and a call and a construction at the top level, where no
  // function can be the source.
  std::string text =
      "import { helper as h } from './util';\n"
      "class Foo {}\n"
      "function f() { const x = new Foo(); g(); g(); api.get('/x'); h(); f(); return new Bar(); }\n"
      "const arrow = () => new Foo();\n"
      "const data = load();\n"
      "new Foo();\n";
  // Unlike imports and heritage, these pairs have to come out the same in both dialects.
  for (Dialect dialect : {Dialect::Js, Dialect::Ts}) {
    ParsedFile file = parse(dialect, text);
    // A construction inside `const x = …` in f belongs to f, the function around it.
    EXPECT_TRUE(has_relation(file, {"f", C::Function, "Foo", C::Type, EdgeKind::Instantiates}));
    EXPECT_TRUE(has_relation(file, {"arrow", C::Function, "Foo", C::Type, EdgeKind::Instantiates}));
    // The two are f with Foo and arrow with Foo. The last statement, `new Foo()` at the top level,
    // adds none because no function surrounds it.
    EXPECT_EQ(relations_of_kind(file, EdgeKind::Instantiates).size(),
              2u);  // Bar is not a type of the file
    std::vector<ParsedRelation> calls = relations_of_kind(file, EdgeKind::References);
    // Makes the comparison independent of the walk order. The target name is enough as a key
    // because both expected pairs have f as their source.
    std::sort(calls.begin(), calls.end(),
              [](const auto& a, const auto& b) { return a.target_name < b.target_name; });
    // g once, the alias translated, no self-call, no member call, nothing for the top-level `data`.
    EXPECT_EQ(calls, (std::vector<ParsedRelation>{
                         {"f", C::Function, "g", C::Function, EdgeKind::References},
                         {"f", C::Function, "helper", C::Function, EdgeKind::References}}));
  }
}

TEST(TypeScriptParser, FactsBesideAndInsideTheSubtreesTheWalkLeavesOut) {
  // The walk leaves out what lies below strings, regular expressions and import and export
  // clauses; calls, declarations and JSX in the constructs around and between them are still read,
  // and so are those in template substitutions, default values, decorator arguments and computed
  // keys, which look similar but can hold them.
  struct Row {
    Dialect dialect;
    std::string text;
    std::vector<std::string> imports;
    std::vector<std::tuple<std::string, C, T>> symbols;
    std::vector<std::pair<std::string, std::string>> calls;  // caller, callee
  };
  // A `require` with a literal counts twice in JavaScript: as the import ./r and as a call of
  // `require` by f. In the TypeScript row `export * as e from './e'` adds no import, and `inner`
  // precedes `v` although it is nested in it, since function declarations are listed before arrow
  // functions. Calls in default values, such as `x = g()`, belong to the function that has the
  // parameter.
  const std::vector<Row> rows = {
      {Dialect::Js,
       "import { a as b } from './m';\nexport { b };\n"
       "function f() { return `x${g(\"y\")}` + /z/.source + h(require('./r')); }",
       {"./m", "./r"},
       {{"f", C::Function, T::Function}},
       {{"f", "g"}, {"f", "h"}, {"f", "require"}}},
      {Dialect::Js,
       "function C() { return <a href=\"u\" title={k()}>{'t'}{m()}</a>; }",
       {},
       {{"C", C::UiComponent, T::UiComponent}},
       {{"C", "k"}, {"C", "m"}}},
      {Dialect::Js,
       "function f(x = g()) { const o = { [h()]: 'v', 's': () => i() }; for (;;) { break; } }",
       {},
       {{"f", C::Function, T::Function}},
       {{"f", "g"}, {"f", "h"}, {"f", "i"}}},
      {Dialect::Ts,
       "import * as ns from './n';\nexport * as e from './e';\n"
       "function f(): string { const s: 'lit' = 'lit'; return `${g()}`; }\n"
       "const v = (x: number = h()) => { function inner() {} };",
       {"./n"},
       {{"f", C::Function, T::Function},
        {"inner", C::Function, T::Function},
        {"v", C::Function, T::Function}},
       {{"f", "g"}, {"v", "h"}}},
      {Dialect::Tsx,
       "@Entity('t')\nclass M {}\nconst Row = () => <li key=\"k\">{n()}</li>;",
       {},
       {{"M", C::Type, T::DbModel}, {"Row", C::UiComponent, T::UiComponent}},
       {{"Row", "n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ParsedFile file = parse(row.dialect, row.text);
    // Imports and symbols are compared in the parser's own order; the calls alone are sorted
    // first.
    EXPECT_EQ(file.imports, row.imports);
    EXPECT_EQ(symbol_rows(file), row.symbols);
    std::vector<std::pair<std::string, std::string>> calls;
    for (const ParsedRelation& r : relations_of_kind(file, EdgeKind::References))
      calls.emplace_back(r.source_name, r.target_name);
    // Sorts by caller, then callee, so the pairs in a new row have to be written in that order
    // too.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, row.calls);
  }
}

TEST(TypeScriptParser, ClientCallsInsideResultDeclaratorsBelongToTheFunction) {
  // The result variable `r` must not become the source of the request; the enclosing loadUsers is.
  // `fetch` without options counts as GET, and `axios.post` gives POST. The request in `top` has
  // no function around it and leaves no edge.
  std::string text =
      "async function loadUsers() { const r = await fetch('/api/users'); return r.json(); }\n"
      "const save = async (u) => { await axios.post('/api/users', u); };\n"
      "const top = fetch('/api/top');\n";
  ParsedFile file = parse(Dialect::Tsx, text);
  std::vector<ParsedRelation> refs;
  for (const ParsedRelation& r : relations_of_kind(file, EdgeKind::References)) {
    // Plain function calls are References edges too, so the target's category is what picks out
    // the requests.
    if (r.target_category == C::Endpoint) refs.push_back(r);
  }
  std::sort(refs.begin(), refs.end(),
            [](const auto& a, const auto& b) { return a.source_name < b.source_name; });
  EXPECT_EQ(refs,
            (std::vector<ParsedRelation>{
                {"loadUsers", C::Function, "GET /api/users", C::Endpoint, EdgeKind::References},
                {"save", C::Function, "POST /api/users", C::Endpoint, EdgeKind::References}}));
}

TEST(TypeScriptParser, StringConstantsInAnyOrderFeedRoutePrefixes) {
  // C names B names A, declared in reverse; the mount prefix is C.
  std::string text =
      "const C = B;\nconst B = A;\nconst A = '/api';\n"
      "const router = express.Router();\nrouter.get('/users', listUsers);\n"
      "app.use(C, router);\nfunction listUsers() {}\n";
  ParsedFile ts = parse(Dialect::Ts, text);
  EXPECT_TRUE(has_relation(
      ts, {"GET /api/users", C::Endpoint, "listUsers", C::Function, EdgeKind::Contains}));
  // JavaScript hands no constants to the route walker: the mount has no prefix, the route stays as
  // written.
  ParsedFile js = parse(Dialect::Js, text);
  // Both the constants and the mount are present here as well; the missing prefix in the name
  // shows that C was not resolved.
  EXPECT_TRUE(
      has_relation(js, {"GET /users", C::Endpoint, "listUsers", C::Function, EdgeKind::Contains}));
}

TEST(TypeScriptParser, GraphqlResolversOnlyInTypeScript) {
  // Holds both forms of a resolver: `users` with an inline function and `user` as a shorthand
  // property. The endpoints come back as user, then users, the reverse of the text.
  std::string text = "export const resolvers = { Query: { users: () => db.users(), user } };\n";
  ParsedFile ts = parse(Dialect::Ts, text);
  EXPECT_EQ(symbol_rows(ts), (std::vector<std::tuple<std::string, C, T>>{
                                 {"QUERY /graphql#user", C::Endpoint, T::ApiEndpoint},
                                 {"QUERY /graphql#users", C::Endpoint, T::ApiEndpoint}}));
  // An inline resolver has no name of its own, so its endpoint points to the exported `resolvers`;
  // the shorthand one below points to the function it names. Neither target is among the symbols,
  // which hold just the two endpoints.
  EXPECT_TRUE(has_relation(
      ts, {"QUERY /graphql#users", C::Endpoint, "resolvers", C::Function, EdgeKind::Contains}));
  EXPECT_TRUE(has_relation(
      ts, {"QUERY /graphql#user", C::Endpoint, "user", C::Function, EdgeKind::Contains}));
  EXPECT_TRUE(parse(Dialect::Js, text).symbols.empty());
}

TEST(TypeScriptParser, RegistryRowsParse) {
  auto ts = parse_with_language(LanguageId::TypeScript, "function a() {}", "a.ts");
  auto tsx = parse_with_language(LanguageId::Tsx, "function A() { return <a/> }", "a.tsx");
  auto js = parse_with_language(LanguageId::JavaScript, "function a() {}", "a.js");
  // Guards the dereferences below: one failed result ends the test here.
  ASSERT_TRUE(ts && tsx && js);
  EXPECT_EQ(ts->symbols.size(), 1u);
  // Shows that the Tsx row turns JSX on; without it the tags would not parse as JSX and A would
  // not be a component.
  EXPECT_EQ(tsx->symbols.at(0).category, C::UiComponent);
  EXPECT_EQ(js->symbols.size(), 1u);
}

TEST(TypeScriptParser, BrokenTextStillGivesDeclarations) {
  // The unclosed condition in `a` and the unclosed class K stand on either side of `b`. Just `b`
  // is required; what recovery makes of the two broken ones is left open.
  ParsedFile file = parse(Dialect::Ts, "function a() { if (x { }\nfunction b() {}\nclass K {");
  bool has_b = false;
  for (const auto& s : file.symbols) has_b |= s.name == "b";
  EXPECT_TRUE(has_b);
  // Not valid UTF-8 anywhere: still a result.
  std::string bad = "function ok() {}\nconst s = '\xff\xfe';\n";
  // The single symbol is `ok`: the bad bytes lie inside a string, and a const that holds a string
  // is no symbol.
  EXPECT_EQ(parse(Dialect::Js, bad).symbols.size(), 1u);
}

}  // namespace
}  // namespace vy::typescript
