// The walkers under the JavaScript and TypeScript parsers: route paths and mounts, client calls,
// string constants, the expression walkers and the import-statement summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/parsing/typescript/internal/client_calls.h"
#include "core/parsing/typescript/internal/declarations.h"
#include "core/parsing/typescript/internal/expression_walkers.h"
#include "core/parsing/typescript/internal/file_walk.h"
#include "core/parsing/typescript/internal/routes.h"
#include "core/parsing/typescript/module_summary.h"
#include "core/treesitter/languages.h"
#include "core/treesitter/ts.h"

namespace vy::typescript {
namespace {

// A parsed TypeScript text that stays alive for the walkers.
struct Tree {
  // Source is built from the text member and not from the parameter, which has already been moved
  // from. The tsx flag picks the grammar and must be set before the parse.
  explicit Tree(std::string text_in, bool tsx = false) : text(std::move(text_in)), source(text) {
    parser.set_language(tsx ? tree_sitter_tsx() : tree_sitter_typescript());
    tree = parser.parse(text);
  }
  TSNode root() const { return tree.root(); }
  // The first node of `kind` whose text is `node_text`, in document order.
  TSNode find(std::string_view kind, std::string_view node_text) const {
    // Children are pushed last to first, so the first child is popped next and nodes are visited
    // in document order, parents before children. When a parent and its child share kind and text,
    // the parent is returned. A node without children ends the inner loop at once, as the unsigned
    // count is tested before it is used.
    std::vector<TSNode> stack{root()};
    while (!stack.empty()) {
      TSNode n = stack.back();
      stack.pop_back();
      if (ts::node_kind(n) == kind && ts::node_text(n, text) == node_text) return n;
      for (uint32_t i = ts_node_child_count(n); i-- > 0;) stack.push_back(ts_node_child(n, i));
    }
    ADD_FAILURE() << "no " << kind << " " << node_text;
    // The failure is non-fatal, so the caller goes on with a zeroed node.
    return TSNode{};
  }
  // Members are initialised in declaration order, so text has to stay above source, which is
  // constructed from it.
  std::string text;
  typescript::syntax::Source source;
  ts::Parser parser;
  ts::Tree tree;
};

// The walk's lists one option at a time, as each walker alone would give them.
std::vector<RouteRegistration> collect_route_registrations(TSNode root,
                                                           const syntax::Source& source) {
  // Routes alone are not enough here: the prefixes come from the use calls, so both options are
  // switched on. The calls are turned into mounts first, and finish_routes then joins them with
  // the raw registrations.
  walk::Options options;
  options.routes = true;
  options.use_calls = true;
  walk::FileFacts facts = walk::walk_file(root, source, options);
  std::vector<RouterMount> mounts = walk::mounts_of(root, facts.use_calls, source, {}, {});
  return routes_detail::finish_routes(std::move(facts.registrations), mounts);
}

StringConstantMap collect_string_constants(TSNode root, const syntax::Source& source) {
  walk::Options options;
  options.constants = true;
  return walk::walk_file(root, source, options).constants;
}

std::vector<NamePair> collect_client_api_calls(TSNode root, const syntax::Source& source) {
  walk::Options options;
  options.client_calls = true;
  auto facts = walk::walk_file(root, source, options);
  // Copies the collected pairs into a plain vector, so that tests can sort and compare them.
  return {facts.client_calls.begin(), facts.client_calls.end()};
}

TEST(JoinRoutePaths, Table) {
  struct Row {
    std::string prefix, path;
    std::optional<std::string> joined;
  };
  // Slashes are settled at the join: "/api/" and "/users" give "/api/users", and "api" with
  // "//users/" gives "/api/users/", which gains a leading slash, loses the doubled one and keeps
  // the trailing one. A path of "/" adds nothing to a prefix but stands for itself when the prefix
  // is empty. A path without a leading slash has no result, whatever the prefix.
  std::vector<Row> rows = {
      {"", "/users", "/users"},
      {"/api/", "/users", "/api/users"},
      {"api", "//users/", "/api/users/"},
      {"/api", "/", "/api"},
      {"", "/", "/"},
      {"/api", "users", std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(join_route_paths(row.prefix, row.path), row.joined) << row.prefix << row.path;
}

// Flattens each route to a pair of "METHOD path" and handler, with "-" for a route that has no
// handler name. The order is left as the collector gives it, so the expected lists below also
// check that order.
std::vector<std::pair<std::string, std::string>> routes_of(const std::string& text) {
  Tree tree(text);
  std::vector<std::pair<std::string, std::string>> out;
  for (const RouteRegistration& r : collect_route_registrations(tree.root(), tree.source)) {
    out.emplace_back(r.method + " " + r.path, r.handler.value_or("-"));
  }
  return out;
}

TEST(RouteRegistrations, NestedMountsAndHandlers) {
  // Prefixes chain across mounts: '/api' and '/v' put b's '/x' at /api/v/x. The route on a keeps
  // its bare path although a is mounted, and c, mounted at '/one' and '/two', is listed under the
  // first only. An inline handler takes the name of the enclosing function f, or none at the top
  // level, and an options object gives its handler member. The last three calls drop out: a path
  // that is a variable, a path without a leading slash, and a capitalised method name.
  auto routes = routes_of(
      "app.use('/api', a);\na.use('/v', b);\nb.get('/x', bx);\na.get('/own', ax);\n"
      "r.use('/one', c); r.use('/two', c); c.post('/p', (req, res) => {});\n"
      "function f() { c.delete(\"/d\", auth, (q) => q); }\n"
      "c.put('/h', { handler: save });\nc.patch(`/t`, m);\nc.get(path, z);\nc.get('rel', "
      "z);\nc.Get('/no', z);\n");
  EXPECT_EQ(routes, (std::vector<std::pair<std::string, std::string>>{{"DELETE /one/d", "f"},
                                                                      {"GET /api/v/x", "bx"},
                                                                      {"GET /own", "ax"},
                                                                      {"PATCH /one/t", "m"},
                                                                      {"POST /one/p", "-"},
                                                                      {"PUT /one/h", "save"}}));
}

TEST(RouteRegistrations, MountCyclesEnd) {
  // a under b under a, and a router under itself: the walk ends and every route keeps a path.
  auto routes = routes_of(
      "a.use('/x', b);\nb.use('/y', a);\nc.use('/z', c);\nb.get('/r', h);\nc.get('/s', h);\n");
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].first,
            "GET /r");  // b is a receiver of use itself: its empty prefix comes first
  EXPECT_EQ(routes[1].first, "GET /s");
  std::vector<RouterMount> mounts;
  // The modulo closes the ring, so r49 mounts r0. Each step adds "/p", which means the prefixes
  // never repeat by themselves and the propagation has to stop on its own.
  for (int i = 0; i < 50; ++i) {
    mounts.push_back({"r" + std::to_string(i),
                      "r" + std::to_string((i + 1) % 50),
                      "",
                      "/p",
                      {},
                      {},
                      {},
                      {},
                      {},
                      {}});
  }
  // Distances 0 to 50 along the ring make the 51 prefixes allowed for each router.
  PrefixTable table = propagate_mount_prefixes(mounts);
  // Each router of the ring gets one prefix per distance along the ring, each distance once.
  for (const auto& [name, list] : table) EXPECT_LE(list.size(), 51u) << name;
}

TEST(RouteRegistrations, DuplicatesAreReportedOnce) {
  // The receiver is not part of a route's identity: the call on q gives the same method, path and
  // handler as the two on r, so one route is left.
  auto routes = routes_of("r.get('/a', h);\nr.get('/a', h);\nq.get('/a', h);\n");
  EXPECT_EQ(routes.size(), 1u);
}

TEST(RouterMounts, ImportedRoutersAndPrefixes) {
  Tree tree("app.use(API_PREFIX, usersRouter);\napp.use(routes.admin, api.v1.users);\n");
  // Each binding maps a local name to the name exported by the module and the module's specifier,
  // with "*" for a namespace import and "default" for a default one.
  ImportBindingMap bindings = {{"API_PREFIX", {"API_PREFIX", "./config"}},
                               {"usersRouter", {"default", "./routes/users"}},
                               {"routes", {"*", "./routes"}},
                               {"api", {"api", "./api"}}};
  TSNode first = tree.find("call_expression", "app.use(API_PREFIX, usersRouter)");
  auto mount = router_mount_of_call(tree.root(), first, tree.source, bindings, {});
  ASSERT_TRUE(mount);
  // The literal prefix stays empty because API_PREFIX is imported and its value is not in this
  // text; the module and the imported name are kept in its place. The last two pairs are the start
  // and end of the call, whose text is 32 characters long on row 0.
  EXPECT_EQ(*mount, (RouterMount{"app",
                                 "usersRouter",
                                 "default",
                                 "",
                                 "./routes/users",
                                 "./config",
                                 "API_PREFIX",
                                 std::nullopt,
                                 {0, 0},
                                 {0, 32}}));
  TSNode second = tree.find("call_expression", "app.use(routes.admin, api.v1.users)");
  mount = router_mount_of_call(tree.root(), second, tree.source, bindings, {});
  ASSERT_TRUE(mount);
  // For a namespace import the member becomes the imported name, so routes.admin points to admin
  // in ./routes. For api.v1.users the binding is looked up by the first segment, api, which also
  // gives the router's name and module.
  EXPECT_EQ(mount->prefix_specifier, "./routes");
  EXPECT_EQ(mount->prefix_imported, "admin");
  EXPECT_EQ(mount->router_base, "api");
  EXPECT_EQ(mount->router_name, "api");
  EXPECT_EQ(mount->router_module, "./api");
  // Without bindings neither mount is known.
  EXPECT_FALSE(router_mount_of_call(tree.root(), first, tree.source, {}, {}));
}

TEST(ExpressionWalkers, PathsValuesAndCycles) {
  Tree tree(
      "const API = '/api';\nconst cfg = { api: { users: '/api/users' }, base: API, link: cfg.api, "
      "other: more };\n"
      "const more = { deep: '/deep' };\nconst alias = cfg;\nconst loopA = loopB.x;\nconst loopB = "
      "loopA.y;\n"
      "const selfRef = selfRef;\n");
  StringConstantMap constants = collect_string_constants(tree.root(), tree.source);
  // Nested object members are flattened to dotted keys, and a member that refers to a constant
  // takes its value, so cfg.base reads as '/api'.
  EXPECT_EQ(constants.at("cfg.api.users"), "/api/users");
  EXPECT_EQ(constants.at("cfg.base"), "/api");
  EXPECT_EQ(constants.at("more.deep"), "/deep");
  EXPECT_FALSE(constants.contains("selfRef"));
  // The path is followed through a member that is itself a reference: cfg.link stands for cfg.api,
  // so cfg.link.users ends at cfg.api.users.
  EXPECT_EQ(resolve_member_path_value(tree.root(), "cfg.link.users", tree.source, constants),
            "/api/users");
  EXPECT_EQ(resolve_member_path_value(tree.root(), "cfg.other.deep", tree.source, constants),
            "/deep");
  // With no constants passed in, the value has to come from the tree alone, by following alias to
  // cfg.
  EXPECT_EQ(resolve_member_path_value(tree.root(), "alias.api.users", tree.source, {}),
            "/api/users");
  // Each step makes this path longer: loopA.z becomes loopB.x.z, then loopA.y.x.z, and so on. No
  // path is seen twice, so the lookup needs a bound and not just a check for repeats.
  EXPECT_EQ(resolve_member_path_value(tree.root(), "loopA.z", tree.source, {}), std::nullopt);
  EXPECT_EQ(import_reference_of(tree.root(), tree.find("identifier", "selfRef"), tree.source, {}),
            std::nullopt);

  TSNode chain = tree.find("member_expression", "cfg.api");
  EXPECT_EQ(member_expression_path(chain, tree.source), "cfg.api");
  Tree keys("const o = { 'quoted': 1, 2: 3, [k]: 4 }; this.a.b; f().x;");
  // A quoted key is returned without its quotes, while a numeric key has no name.
  EXPECT_EQ(property_key_name(keys.find("string", "'quoted'"), keys.source), "quoted");
  EXPECT_EQ(property_key_name(keys.find("number", "2"), keys.source), std::nullopt);
  // A dotted path must start at an identifier; chains rooted in this or in a call result have
  // none.
  EXPECT_EQ(member_expression_path(keys.find("member_expression", "this.a.b"), keys.source),
            std::nullopt);
  EXPECT_EQ(member_expression_path(keys.find("member_expression", "f().x"), keys.source),
            std::nullopt);
}

TEST(ExpressionWalkers, VariableSearchOrder) {
  Tree tree(
      "let x = 'first';\nfunction f() { let x; }\nconst o = 1;\nconst o = { a: 1 };\nconst o = "
      "2;\n");
  EXPECT_EQ(find_variable_value(tree.root(), "x", tree.source),
            std::nullopt);  // the later one has no value
  // Unlike the plain lookup, the object lookup passes over declarations of the same name whose
  // value is not an object literal, so o resolves to the middle one of the three.
  auto object = find_object_variable_value(tree.root(), "o", tree.source);
  ASSERT_TRUE(object);
  EXPECT_EQ(ts::node_text(*object, tree.text), "{ a: 1 }");
}

TEST(StringConstants, ChainsInAnyOrderAndDuplicates) {
  // The reference list is read in passes; the shortcut must give what repeated passes give.
  Tree tree(
      "const D = C; const C = B; const B = A; const A = 'v';\nconst X = Y; const X = A; const Y = "
      "'y';\n"
      "const E = process.env.E || '/fallback'; const P = `/p`; const T = `/t/${x}`; const { a } = "
      "o; let u;\n");
  StringConstantMap constants = collect_string_constants(tree.root(), tree.source);
  // D reaches 'v' through C, B and A, although each is declared before the constant it refers to.
  EXPECT_EQ(constants.at("D"), "v");
  EXPECT_EQ(constants.at("C"), "v");
  // X has two references; in the first pass `X = A` (first in the list, A already known) wins.
  EXPECT_EQ(constants.at("X"), "v");
  // With an || expression the literal on the right is taken, since the left side has no value in
  // the text.
  EXPECT_EQ(constants.at("E"), "/fallback");
  EXPECT_EQ(constants.at("P"), "/p");
  // No fixed string exists for these: a template with a substitution, a destructured name and a
  // variable without an initialiser.
  EXPECT_FALSE(constants.contains("T"));
  EXPECT_FALSE(constants.contains("a"));
  EXPECT_FALSE(constants.contains("u"));
}

// Sorting frees the comparisons from the order in which the walk meets the calls.
std::vector<std::pair<std::string, std::string>> client_calls(const std::string& text) {
  Tree tree(text);
  auto pairs = collect_client_api_calls(tree.root(), tree.source);
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

TEST(ClientCalls, KeysByCallShape) {
  struct Row {
    std::string call;
    std::optional<std::string> key;
  };
  // The key is a method and a path. A lower-case method option is raised to upper case, while
  // OPTIONS falls back to GET. Absolute URLs, relative paths and templates with substitutions give
  // no key, but a concatenation keeps its leading literal, so '/api/users/' + id gives GET
  // /api/users/. GraphQL keys use the first selected field and not the operation name: query
  // GetUser selecting user gives #user, and a bare selection counts as a query.
  std::vector<Row> rows = {
      {"fetch('/api/users')", "GET /api/users"},
      {"axios.post('/api/users', body)", "POST /api/users"},
      {"fetch('/api/users', { method: 'delete' })", "DELETE /api/users"},
      {"fetch('/api/users', { method: 'OPTIONS' })", "GET /api/users"},
      {"api.Get('/api/x')", "GET /api/x"},
      {"fetch('https://host/api/x')", std::nullopt},
      {"fetch('users')", std::nullopt},
      {"fetch(`/api/${id}`)", std::nullopt},
      {"fetch('/api/users/' + id)", "GET /api/users/"},
      {"fetch(' /api/x ')", "GET /api/x"},
      {"call('/shop.Cart/AddItem')", "RPC /shop.Cart/AddItem"},
      {"call('/graphql/')", std::nullopt},
      {"request('/graphql', { query: 'query GetUser($id: ID!) { user(id: $id) { name } }' })",
       "QUERY /graphql#user"},
      {"request('/graphql', { query: 'mutation AddUser { addUser(name: $n) { id } }' })",
       "MUTATION /graphql#addUser"},
      {"gql('/graphql', '', 'query { me { id } }')", "QUERY /graphql#me"},
      {"request('/graphql', { query: '{ items { id } }' })", "QUERY /graphql#items"},
  };
  for (const Row& row : rows) {
    // The call is wrapped in a named function because every pair starts with the enclosing
    // function's name, here load.
    auto pairs = client_calls("function load() { " + row.call + "; }");
    if (row.key) {
      EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"load", *row.key}}))
          << row.call;
    } else {
      EXPECT_TRUE(pairs.empty()) << row.call;
    }
  }
  // Neither a call at the top level nor one inside a class method gives a pair.
  EXPECT_TRUE(client_calls("fetch('/api/top');\nclass A { m() { fetch('/api/m'); } }").empty());
  // The same caller and key are reported once, however often the call is repeated.
  EXPECT_EQ(client_calls("function f() { fetch('/api/a'); fetch('/api/a'); }").size(), 1u);
}

TEST(NamedImports, EntriesAndAliases) {
  // Pairs hold the local name and then the imported one. The default import is left out, and so is
  // the "default as D" entry, while a type import keeps its keyword as part of both names.
  EXPECT_EQ(
      parse_named_imports("import React, { useState as useS, type T, default as D } from 'react';"),
      (std::vector<NamePair>{{"useS", "useState"}, {"type T", "type T"}}));
  // The app folder must open the path, or follow a leading src, and must contain api. Dynamic
  // segments such as [id] stay as written, the closing route file is dropped, and backslashes
  // become slashes.
  EXPECT_EQ(app_route_path("src/app/api/users/[id]/route.ts"), "/api/users/[id]");
  EXPECT_EQ(app_route_path("app/api/route.ts"), "/api");
  EXPECT_EQ(app_route_path("app/users/route.ts"), std::nullopt);
  EXPECT_EQ(app_route_path("api/app/api/x/route.ts"), std::nullopt);
  EXPECT_EQ(app_route_path("app\\api\\users\\route.js"), "/api/users");
}

TEST(ImportSummary, BindingsExportsAndReexports) {
  // One statement can bind several names, and each binding carries the module specifier: local
  // name, imported name, module.
  EXPECT_EQ(
      read_import_bindings("import React, * as Icons from './icons';"),
      (std::vector<ImportBinding>{{"React", "default", "./icons"}, {"Icons", "*", "./icons"}}));
  EXPECT_EQ(read_import_bindings("import { a as b, default as c, type T } from './m';"),
            (std::vector<ImportBinding>{{"b", "a", "./m"}, {"type T", "type T", "./m"}}));
  // Imports that only run a module and the import-equals form bind nothing here.
  EXPECT_TRUE(read_import_bindings("import './polyfill';").empty());
  EXPECT_TRUE(read_import_bindings("import fs = require('fs');").empty());

  auto summary = parse_typescript_imports(
      "export default App;\nexport { a, b as c };\nexport * from './x';\nexport * as ns from "
      "'./y';\n"
      "export { d as e } from './m';\nexport default function App() {}\n",
      false);
  ASSERT_TRUE(summary);
  // The list is ordered by exported name, and the default export of App appears once although the
  // text states it twice. The name re-exported from './m' is listed here as well as below, but the
  // star forms add no names.
  EXPECT_EQ(summary->exports,
            (std::vector<ExportedName>{{"a", "a"}, {"c", "b"}, {"default", "App"}, {"e", "d"}}));
  // A star re-export has no names, so both are empty. The namespace form "* as ns" is not listed,
  // and './m' comes before './x' although it is written later.
  EXPECT_EQ(summary->reexports,
            (std::vector<ReExport>{{"./m", "e", "d"}, {"./x", std::nullopt, std::nullopt}}));
  // An export on the line after a declaration without ";" is still read.
  auto after_function =
      parse_typescript_imports("export function f() { g(); }\nexport default router;\n", false);
  ASSERT_TRUE(after_function);
  EXPECT_EQ(after_function->exports, (std::vector<ExportedName>{{"default", "router"}}));
  auto braces = parse_typescript_imports("export default { a }", true);
  ASSERT_TRUE(braces);
  // Braces after default are read as a list of names, so the result is a under its own name and
  // not an entry called default.
  EXPECT_EQ(braces->exports, (std::vector<ExportedName>{{"a", "a"}}));
}

}  // namespace
}  // namespace vy::typescript
