/*
 * Feeds hand-built parse results through apply_parsed_file into a GraphIndex and checks the nodes,
 * edges and flags that come out. The fixture turns a ParsedFile into the outcome a build would
 * pass on, with imports resolved from a scripted table. The tests go from a single file to
 * re-applied files, then to links between files by category, by endpoint and through mounted
 * routers. Edge lists are compared whole and newest first, so the order in which edges are added
 * is checked too.
 */
#include "core/graph/apply_parsed_file.h"

#include <gtest/gtest.h>

#include "core/graph/cross_file_linking.h"
#include "core/graph/test_languages.h"

namespace vy {
namespace {

using test::TestLanguages;
using Out = std::vector<std::pair<NodeIndex, EdgeKind>>;

// The name serves both as the key that relations look up and as the node's name. The span is fixed
// at {1, 0, 2, 0} so that a test can recognise it.
ParsedSymbol symbol(NodeKindTag tag, std::string name, SymbolCategory category) {
  return ParsedSymbol{name, category, NodeKind::named(tag, name), GraphSourceSpan{1, 0, 2, 0}};
}
ParsedSymbol function(std::string name) {
  return symbol(NodeKindTag::Function, std::move(name), SymbolCategory::Function);
}
ParsedSymbol endpoint(std::optional<std::string> method, std::string path,
                      std::optional<std::string> handler) {
  // The key is what relations name: GET and /users give "GET /users", while an endpoint without a
  // method has the bare path, as in "/health".
  NodeKind kind = NodeKind::api_endpoint(method, path, handler);
  std::string key = method ? *method + " " + path : path;
  return ParsedSymbol{key, SymbolCategory::Endpoint, kind, std::nullopt};
}
ParsedRelation relation(std::string source, SymbolCategory source_category, std::string target,
                        SymbolCategory target_category, EdgeKind kind = EdgeKind::References) {
  return ParsedRelation{source, source_category, target, target_category, kind};
}
ParsedRelation calls(std::string source, std::string target,
                     SymbolCategory target_category = SymbolCategory::Function,
                     EdgeKind kind = EdgeKind::References) {
  return relation(std::move(source), SymbolCategory::Function, std::move(target), target_category,
                  kind);
}

class ApplyParsedFile : public ::testing::Test {
 protected:
  // Applies `file` as the workspace key `key`, its language detected from the key, its imports
  // resolved through the scripted table as a build's parse worker resolves them (against every
  // file of the workspace, whether applied yet or not).
  IndexedFileFlags apply(const std::string& key, ParsedFile file) {
    FileParseOutcome outcome;
    outcome.path = index_.root / key;
    outcome.relative_path = key;
    outcome.language = languages_.detect_language(key);
    ResolvedImports resolved;
    // The targets carry no specifier and match the imports by position, so an unknown specifier
    // pushes nullopt instead of being skipped. The table is keyed by the file name alone:
    // src/app.ts is looked up as app.ts.
    for (const std::string& specifier : file.imports) {
      auto it = languages_.imports.find({outcome.path.filename().string(), specifier});
      resolved.targets.push_back(
          it == languages_.imports.end() ? std::nullopt : std::optional<std::string>(it->second));
    }
    outcome.imports = std::move(resolved);
    outcome.parsed = std::move(file);
    return apply_parsed_file(index_, std::move(outcome), languages_);
  }
  NodeIndex file(const std::string& key) { return *graph().file_node(key); }
  const SemanticGraph& graph() { return *graph_guard(); }
  // Tests run single-threaded: the write guard is taken and released per look.
  WriteGuard<SemanticGraph> graph_guard() { return index_.graph->write(); }
  std::vector<NodeIndex> named(NodeKindTag tag, const std::string& name) {
    return index_.graph->read()->find_nodes_by_name(tag, name);
  }
  Out out_of(NodeIndex node) { return index_.graph->read()->outgoing_edge_targets(node); }

  test::TempWorkspace workspace_;
  // Built from workspace_.root(), so workspace_ has to be declared above it: members are
  // initialised in the order of their declaration.
  GraphIndex index_ = new_graph_index(workspace_.root());
  TestLanguages languages_;
};

TEST_F(ApplyParsedFile, BuildsNodesImportsAndLocalRelations) {
  languages_.imports[{"app.ts", "./util"}] = "src/util.ts";
  ParsedFile parsed;
  // ./util resolves to src/util.ts, which is never applied and yet gets a File node of its own.
  // react has no table entry and gets an Import node only.
  parsed.imports = {"./util", "react"};
  parsed.symbols = {function("main"),
                    symbol(NodeKindTag::UiComponent, "App", SymbolCategory::UiComponent),
                    function("dup"), function("dup")};
  parsed.relations = {calls("main", "App", SymbolCategory::UiComponent, EdgeKind::Instantiates),
                      calls("main", "dup", SymbolCategory::Function, EdgeKind::Contains),
                      calls("main", "missing", SymbolCategory::Function, EdgeKind::Inherits)};
  apply("src/app.ts", parsed);

  NodeIndex app = file("src/app.ts");
  NodeIndex util = file("src/util.ts");
  // Per specifier: the file edge, then the Import node; then the symbols.
  EXPECT_EQ(app, 0u);
  EXPECT_EQ(util, 1u);
  // A fresh graph hands out indices in creation order, so these numbers also fix the order of the
  // steps: the target file at 1 comes before the Import node at 2, and the symbols start at 4.
  const NodeIndex import_util = 2, import_react = 3, main = 4, component = 5, dup1 = 6, dup2 = 7;
  EXPECT_EQ(out_of(app), (Out{{dup2, EdgeKind::Contains},
                              {dup1, EdgeKind::Contains},
                              {component, EdgeKind::Contains},
                              {main, EdgeKind::Contains},
                              {import_react, EdgeKind::Imports},
                              {import_util, EdgeKind::Imports},
                              {util, EdgeKind::Imports}}));
  EXPECT_EQ(graph().node(import_util)->text, "./util");
  EXPECT_EQ(graph().node(import_react)->tag, NodeKindTag::Import);
  EXPECT_EQ(graph().span(main), (GraphSourceSpan{1, 0, 2, 0}));
  // Relations link same-file symbols; a repeated key links to the later symbol; an end found
  // nowhere adds nothing.
  EXPECT_EQ(out_of(main), (Out{{dup2, EdgeKind::Contains}, {component, EdgeKind::Instantiates}}));
}

TEST_F(ApplyParsedFile, FlagsAreCopiedAndSkippedFilesKeepABareNode) {
  // With neither a language nor a parse result set, this outcome stands for a file that was listed
  // but not parsed. Its two flags come back unchanged as {true, false}.
  FileParseOutcome skipped;
  skipped.path = workspace_.root() / "big.ts";
  skipped.relative_path = "big.ts";
  skipped.declares_endpoint_or_model = true;
  skipped.has_imports_or_references = false;
  EXPECT_EQ(apply_parsed_file(index_, skipped, languages_), (IndexedFileFlags{true, false}));
  NodeIndex big = file("big.ts");
  EXPECT_TRUE(out_of(big).empty());

  ParsedFile parsed;
  parsed.symbols = {function("f")};
  apply("big.ts", parsed);
  EXPECT_EQ(out_of(big).size(), 1u);
  skipped.language =
      LanguageId::TypeScript;  // a language without a parse result still gives a bare node
  apply_parsed_file(index_, skipped, languages_);
  // The child from the parsed apply is gone: a later outcome without a parse result replaces the
  // earlier content and does not leave it standing.
  EXPECT_TRUE(out_of(big).empty());

  skipped.indexable = false;
  apply_parsed_file(index_, skipped, languages_);
  EXPECT_FALSE(graph().file_node("big.ts").has_value());
  EXPECT_EQ(graph().node_count(), 0u);
}

TEST_F(ApplyParsedFile, ReapplyingAChangedFileReplacesItsNodes) {
  languages_.imports[{"b.ts", "./a"}] = "a.ts";
  ParsedFile a;
  a.symbols = {function("old_one"), function("old_two")};
  apply("a.ts", a);
  ParsedFile b;
  b.imports = {"./a"};
  b.symbols = {function("user")};
  // user reaches old_two only through b's import of a.ts, so the edge checked below is a link
  // between files.
  b.relations = {calls("user", "old_two")};
  apply("b.ts", b);
  NodeIndex a_file = file("a.ts");
  NodeIndex old_one = named(NodeKindTag::Function, "old_one").at(0);
  NodeIndex old_two = named(NodeKindTag::Function, "old_two").at(0);
  NodeIndex user = named(NodeKindTag::Function, "user").at(0);
  EXPECT_EQ(out_of(user), (Out{{old_two, EdgeKind::References}}));

  a.symbols = {function("fresh")};
  apply("a.ts", a);
  // The File node keeps its index while its children are replaced. The Imports edge from b.ts
  // points at that node and survives with it.
  EXPECT_EQ(file("a.ts"), a_file);
  EXPECT_TRUE(named(NodeKindTag::Function, "old_one").empty());
  EXPECT_TRUE(named(NodeKindTag::Function, "old_two").empty());
  // a.ts took index 0 for its file, 1 for old_one and 2 for old_two. Freeing 2 and then 1 makes 1
  // the next slot to be reused, and fresh gets it. An index held across an apply may therefore
  // name another symbol afterwards.
  NodeIndex fresh = named(NodeKindTag::Function, "fresh").at(0);
  // Children go newest first, so the oldest symbol's slot is the most recently freed one.
  EXPECT_EQ(fresh, old_one);
  EXPECT_TRUE(out_of(user).empty());                                        // old_two is gone
  EXPECT_EQ(graph().imported_file_paths(file("b.ts")), (PathSet{"a.ts"}));  // b's import of a stays

  // The importer is linked again when its target comes back: its own file was not applied again.
  a.symbols = {function("fresh"), function("old_two")};
  apply("a.ts", a);
  EXPECT_EQ(out_of(user),
            (Out{{named(NodeKindTag::Function, "old_two").at(0), EdgeKind::References}}));
}

// The linker by category over a small multi-file graph.
TEST_F(ApplyParsedFile, LinksReferencesAcrossFilesByCategory) {
  ParsedFile lib;
  // helper and Button exist in two files, so a match by name alone would be ambiguous. app.ts
  // imports lib.ts and not other.ts, and that import picks the end.
  lib.symbols = {function("helper"),
                 symbol(NodeKindTag::UiComponent, "Button", SymbolCategory::UiComponent)};
  apply("lib.ts", lib);
  ParsedFile other;
  other.symbols = {function("helper"),
                   symbol(NodeKindTag::UiComponent, "Button", SymbolCategory::UiComponent)};
  apply("other.ts", other);
  ParsedFile api;
  api.symbols = {endpoint("GET", "/users", std::nullopt),
                 endpoint(std::nullopt, "/health", std::nullopt)};
  apply("api.rs", api);
  ParsedFile sql;
  // Two nodes share the name users. The Type relation from app.ts links to the DbModel node, and
  // the Class node gets no edge.
  sql.symbols = {symbol(NodeKindTag::DbModel, "users", SymbolCategory::Type),
                 symbol(NodeKindTag::Class, "users", SymbolCategory::Type)};
  apply("schema.sql", sql);

  languages_.imports[{"app.ts", "./lib"}] = "lib.ts";
  ParsedFile app;
  app.imports = {"./lib"};
  app.symbols = {function("main")};
  // These eight relations give five edges from main and one from helper. The two spellings of GET
  // /users leave a single edge, and the Inherits relation adds none beside the References one. The
  // endpoints and the model are found although app.ts imports neither api.rs nor schema.sql. The
  // last relation has its source in lib.ts, not in the applied file.
  app.relations = {calls("main", "helper"),
                   calls("main", "Button", SymbolCategory::UiComponent),
                   calls("main", "GET /users", SymbolCategory::Endpoint),
                   calls("main", "get /users", SymbolCategory::Endpoint),
                   calls("main", "/health", SymbolCategory::Endpoint),
                   calls("main", "users", SymbolCategory::Type),
                   calls("main", "helper", SymbolCategory::Function, EdgeKind::Inherits),
                   relation("helper", SymbolCategory::Function, "main", SymbolCategory::Function)};
  apply("app.ts", app);

  const auto& g = graph();
  NodeIndex main = g.find_function_nodes_by_name("main").at(0);
  NodeIndex lib_helper = g.find_function_nodes_in_files("helper", {"lib.ts"}).at(0);
  NodeIndex lib_button = g.find_component_nodes_in_files("Button", {"lib.ts"}).at(0);
  NodeIndex get_users = g.find_endpoint_nodes_by_key("GET /users").at(0);
  NodeIndex health = g.find_endpoint_nodes_by_key("/health").at(0);
  NodeIndex model = g.find_db_model_nodes_by_name("users").at(0);
  EXPECT_EQ(out_of(main), (Out{{model, EdgeKind::References},
                               {health, EdgeKind::References},
                               {get_users, EdgeKind::References},
                               {lib_button, EdgeKind::References},
                               {lib_helper, EdgeKind::References}}));
  // The source end is linked by the same rules.
  EXPECT_EQ(out_of(lib_helper), (Out{{main, EdgeKind::References}}));

  // A file that imports nothing links no function or component end.
  ParsedFile lonely;
  // solo names the same two ends as main did, and both still exist; the lack of an import is what
  // keeps them unlinked.
  lonely.symbols = {function("solo")};
  lonely.relations = {calls("solo", "helper"),
                      calls("solo", "Button", SymbolCategory::UiComponent)};
  apply("lonely.ts", lonely);
  EXPECT_TRUE(out_of(named(NodeKindTag::Function, "solo").at(0)).empty());
}

// Each file links its endpoints as if every other file were present, whatever the order they are
// applied in: the code file links its endpoint to the schema's, the schema file links the code
// endpoint's handler function to its own.
TEST_F(ApplyParsedFile, LinksCodeEndpointsToSchemaEndpoints) {
  ParsedFile handlers;
  handlers.symbols = {function("listUsers")};
  languages_.imports[{"server.ts", "./handlers"}] = "handlers.ts";
  ParsedFile server;
  server.imports = {"./handlers"};
  server.symbols = {endpoint("GET", "/users", "listUsers")};
  ParsedFile schema;
  schema.symbols = {endpoint("GET", "/users", std::nullopt)};

  struct Order {
    const char* name;
    std::vector<std::string> keys;
  };
  // The orders put the schema before the code endpoint, after it, and on both sides of it. In
  // "code first" the server is even applied before the file that defines its handler.
  const Order orders[] = {
      {"schema first", {"handlers.ts", "openapi.yaml", "server.ts"}},
      {"code first", {"server.ts", "handlers.ts", "openapi.yaml"}},
      {"schema again", {"openapi.yaml", "server.ts", "handlers.ts", "openapi.yaml"}}};
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    // Each order starts from an empty index; nodes left from the round before could hide a link
    // that this order failed to make.
    index_ = new_graph_index(workspace_.root());
    for (const std::string& key : order.keys) {
      apply(key, key == "handlers.ts" ? handlers : key == "server.ts" ? server : schema);
    }
    NodeIndex schema_endpoint =
        graph().find_endpoint_nodes_in_file("GET /users", "openapi.yaml").at(0);
    NodeIndex code_endpoint = graph().find_endpoint_nodes_in_file("GET /users", "server.ts").at(0);
    NodeIndex handler = named(NodeKindTag::Function, "listUsers").at(0);
    EXPECT_EQ(out_of(code_endpoint), (Out{{schema_endpoint, EdgeKind::Implements}}));
    EXPECT_EQ(out_of(handler), (Out{{schema_endpoint, EdgeKind::Implements}}));
  }

  // Code to code links nothing; the schema file links the new code endpoint too.
  ParsedFile twin;
  // This endpoint has the same method, path and missing handler as the schema's, so only the file
  // it lies in makes it code. openapi.yaml is not applied again: the edge has to appear on
  // applying twin.ts alone.
  twin.symbols = {endpoint("GET", "/users", std::nullopt)};
  apply("twin.ts", twin);
  NodeIndex schema_endpoint =
      graph().find_endpoint_nodes_in_file("GET /users", "openapi.yaml").at(0);
  NodeIndex twin_endpoint = graph().find_endpoint_nodes_in_file("GET /users", "twin.ts").at(0);
  EXPECT_EQ(out_of(twin_endpoint), (Out{{schema_endpoint, EdgeKind::Implements}}));
}

// Routers mounted from other modules: endpoints under the prefix in the mounting file, followed
// through the module summaries of the files the graph holds.
TEST_F(ApplyParsedFile, MountedRoutersGiveEndpointsInTheMountingFile) {
  ModuleSummary users;
  // Only /list can be mounted: relative has no leading slash, and /other belongs to adminRouter,
  // which is not the router exported as default.
  users.routes = {{"GET", "/list", "router", "listUsers", {}, {}},
                  {"POST", "relative", "router", std::nullopt, {}, {}},
                  {"GET", "/other", "adminRouter", std::nullopt, {}, {}}};
  users.exports = {{"default", "router"}};
  ModuleSummary barrel;
  // The empty names stand for export *. The barrel also re-exports itself through ./index, so
  // following re-exports has to end on a cycle.
  barrel.reexports = {{"./users", std::nullopt, std::nullopt},
                      {"./index", std::nullopt, std::nullopt}};
  ModuleSummary config;
  // API of this module is BASE in consts.ts, so a prefix taken from here ends at /v1.
  config.reexports = {{"./consts", "API", "BASE"}};
  ModuleSummary consts;
  consts.constants = {{"BASE", "/v1"}, {"PATHS.api", "/api/"}, {"BAD", "api"}};

  languages_.imports[{"app.ts", "./routes/users"}] = "routes/users.ts";
  languages_.imports[{"app.ts", "./routes"}] = "routes/index.ts";
  languages_.imports[{"app.ts", "./config"}] = "config.ts";
  languages_.imports[{"app.ts", "./consts"}] = "consts.ts";
  languages_.imports[{"index.ts", "./users"}] = "routes/users.ts";
  languages_.imports[{"index.ts", "./index"}] = "routes/index.ts";
  languages_.imports[{"config.ts", "./consts"}] = "consts.ts";

  ModuleSummary app;
  // An empty prefix goes with a constant named by the last three arguments: "./consts", "PATHS"
  // and "api" look up PATHS.api and give /api/. The fixed positions {4, 0} and {4, 30} come back
  // as the span of the mounted endpoints.
  auto mount = [](std::string prefix, std::optional<std::string> module, std::string router,
                  std::optional<std::string> spec = {}, std::optional<std::string> imported = {},
                  std::optional<std::string> member = {}) {
    return RouterMount{"app", router,   router, prefix, module,
                       spec,  imported, member, {4, 0}, {4, 30}};
  };
  app.mounts = {
      mount("/api/", "./routes/users", "default"),
      mount("", "./routes", "default", "./config", "API"),  // constant through a re-export
      mount("", "./routes/users", "default", "./consts", "PATHS", "api"),
      mount("", "./routes/users", "default", "./consts", "BAD"),  // no leading "/": skipped
      mount("/x", std::nullopt, "default")};                      // no router module: skipped
  ParsedFile app_parsed;
  // Only ./routes/users is a parsed import; the other modules the mounts name have to be resolved
  // through the table in languages_.
  app_parsed.imports = {"./routes/users"};
  app_parsed.module_summary = app;
  // The mounting file comes first: its mounts are linked once the modules are there.
  apply("app.ts", app_parsed);

  ParsedFile users_parsed;
  users_parsed.symbols = {endpoint("GET", "/list", "listUsers"), function("listUsers")};
  users_parsed.module_summary = users;
  apply("routes/users.ts", users_parsed);
  for (auto [key, summary] : {std::pair{"routes/index.ts", barrel}, std::pair{"config.ts", config},
                              std::pair{"consts.ts", consts}}) {
    ParsedFile module;
    module.module_summary = summary;
    apply(key, module);
  }

  auto check = [&] {
    const auto& g = graph();
    NodeIndex app_file = *g.file_node("app.ts");
    NodeIndex own = g.find_endpoint_nodes_in_file("GET /list", "routes/users.ts").at(0);
    NodeIndex handler = g.find_function_nodes_by_name("listUsers").at(0);
    for (NodeIndex e : g.find_endpoint_nodes_by_key("GET /api/list")) {
      EXPECT_EQ(g.node_file_path(e), "app.ts");
      EXPECT_EQ(g.span(e), (GraphSourceSpan{4, 0, 4, 30}));
      // A mounted endpoint contains the handler found in routes/users.ts and refers to the route's
      // own endpoint there, so the mount leads to the code behind it.
      EXPECT_EQ(out_of(e), (Out{{handler, EdgeKind::Contains}, {own, EdgeKind::References}}));
    }
    // The loop above would also pass on an empty list; this count makes sure that it ran.
    EXPECT_EQ(g.find_endpoint_nodes_by_key("GET /api/list").size(),
              2u);  // the literal and the member constant
    EXPECT_EQ(g.find_endpoint_nodes_by_key("GET /v1/list").size(),
              1u);  // through the barrel's export *
    EXPECT_TRUE(g.find_endpoint_nodes_by_key("GET /v1/other").empty());  // another router's
    EXPECT_TRUE(g.find_endpoint_nodes_by_key("GET /api/other").empty());
    EXPECT_EQ(g.find_endpoint_nodes_by_key("GET /list").size(), 1u);
    // The three are two for /api/list and one for /v1/list. The BAD mount, the mount without a
    // module and the relative route add nothing, and GET /list stays in routes/users.ts.
    size_t contained_endpoints = 0;
    for (auto [to, kind] : out_of(app_file)) {
      if (kind == EdgeKind::Contains && g.node(to)->tag == NodeKindTag::ApiEndpoint)
        ++contained_endpoints;
    }
    EXPECT_EQ(contained_endpoints, 3u);
  };
  check();

  // Re-applying the mounting file replaces its mounted endpoints.
  apply("app.ts", app_parsed);
  check();
  // A change of the constant's module moves the endpoints it prefixes.
  ParsedFile changed;
  changed.module_summary = consts;
  changed.module_summary->constants["BASE"] = "/v2";
  // Only consts.ts is applied here. The mount in app.ts reaches the constant through config.ts,
  // and it has to be linked again although neither of those two files was touched.
  apply("consts.ts", changed);
  EXPECT_TRUE(graph().find_endpoint_nodes_by_key("GET /v1/list").empty());
  EXPECT_EQ(graph().find_endpoint_nodes_by_key("GET /v2/list").size(), 1u);
}

TEST(JoinMountedRoutePath, Table) {
  struct Case {
    std::string prefix, path;
    std::optional<std::string> joined;
  };
  // Both parts are trimmed and must then start with a slash, or there is no joined path; an empty
  // prefix is refused by the same rule. The slashes where they meet merge into one, so " /api "
  // and " //users/ " give /api/users/ with the path's last slash kept. A path of just / adds
  // nothing to /api.
  const std::vector<Case> cases = {{"/api/", "/users", "/api/users"},
                                   {"/", "/", "/"},
                                   {"/api", "/", "/api"},
                                   {" /api ", " //users/ ", "/api/users/"},
                                   {"api", "/users", std::nullopt},
                                   {"/api", "users", std::nullopt},
                                   {"", "/users", std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(join_mounted_route_path(c.prefix, c.path), c.joined) << c.prefix << c.path;
}

}  // namespace
}  // namespace vy
