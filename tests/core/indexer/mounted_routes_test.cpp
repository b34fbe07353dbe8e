// A small Express-style workspace through the real parsers and the graph: the module summaries the
// cross-file route linking reads, the endpoint under the joined path, and a client component linked
// to it.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/graph/apply_parsed_file.h"
#include "core/graph/graph_languages.h"
#include "core/graph/graph_update.h"
#include "core/graph/semantic_graph.h"
#include "core/indexer/default_languages.h"
#include "core/parsing/registry.h"
#include "core/parsing/typescript/module_summary.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

// Half of the joined path: the prefix is a constant in a module of its own, so app.ts alone does
// not tell its value.
constexpr std::string_view kConfig = "export const API_PREFIX = '/api';\n";
// Positions count from zero: the router.get call is on row 2 and ends at column 31, before the
// semicolon. Editing this text shifts the spans that ModuleSummaries expects.
constexpr std::string_view kUsers =
    "import { Router } from 'express';\n"
    "const router = Router();\n"
    "router.get('/users', listUsers);\n"
    "export function listUsers(req, res) { res.json([]); }\n"
    "export default router;\n";
// Mounts a default import under an imported constant, so the full path needs all three files:
// '/api' from config.ts and '/users' from routes/users.ts give '/api/users'.
constexpr std::string_view kApp =
    "import express from 'express';\n"
    "import usersRouter from './routes/users';\n"
    "import { API_PREFIX } from './config';\n"
    "const app = express();\n"
    "app.use(API_PREFIX, usersRouter);\n";
// Fetches the joined path, which no server file spells out, from a function nested inside the
// component.
constexpr std::string_view kClient =
    "export function UserList() {\n"
    "  async function load() { const res = await fetch(\"/api/users\"); return res.json(); }\n"
    "  return <ul onClick={load} />;\n"
    "}\n";

// Holds the same four texts on disk and as constants. A test that needs the graph feeds them
// through apply, then calls link_pending_changes before it looks at anything that spans files.
class ExpressFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_.write_file("config.ts", kConfig);
    workspace_.write_file("routes/users.ts", kUsers);
    workspace_.write_file("app.ts", kApp);
    workspace_.write_file("web/UserList.tsx", kClient);
  }

  // Parses the given text, not the file on disk, and adds the result to the graph. The key needs
  // an extension that detect_language knows, since its result is used unchecked. A failed ASSERT
  // leaves just this helper, and the test goes on without the file.
  void apply(const std::string& key, std::string_view text) {
    FileParseOutcome outcome;
    outcome.path = workspace_.path(key);
    outcome.relative_path = key;
    outcome.language = detect_language(key);
    auto parsed = languages_.parse(*outcome.language, text, key);
    ASSERT_TRUE(parsed.has_value()) << key;
    outcome.parsed = std::move(*parsed);
    apply_file_subgraph(graph_, workspace_.root(), std::move(outcome), languages_);
  }

  test::TempWorkspace workspace_{"vy-ts-graph"};
  const GraphLanguages& languages_ = default_graph_languages();
  SemanticGraph graph_;
};

TEST_F(ExpressFixture, ModuleSummaries) {
  auto config = typescript::parse_typescript_imports(kConfig, false);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->constants, (std::map<std::string, std::string>{{"API_PREFIX", "/api"}}));
  EXPECT_TRUE(config->routes.empty());

  auto users = typescript::parse_typescript_imports(kUsers, false);
  ASSERT_TRUE(users);
  ASSERT_EQ(users->routes.size(), 1u);
  // The route keeps the path as written in its own file; the prefix it is mounted under is not
  // part of this summary.
  EXPECT_EQ(users->routes[0],
            (RouteRegistration{"GET", "/users", "router", "listUsers", {2, 0}, {2, 31}}));
  EXPECT_EQ(users->exports, (std::vector<ExportedName>{{"default", "router"}}));
  EXPECT_TRUE(users->mounts.empty());

  auto app = typescript::parse_typescript_imports(kApp, false);
  ASSERT_TRUE(app);
  // A summary covers one file, so the mount records where its parts come from, the router from
  // './routes/users' and API_PREFIX from './config', and the value '/api' is absent.
  EXPECT_EQ(app->mounts, (std::vector<RouterMount>{{"app",
                                                    "usersRouter",
                                                    "default",
                                                    "",
                                                    "./routes/users",
                                                    "./config",
                                                    "API_PREFIX",
                                                    std::nullopt,
                                                    {4, 0},
                                                    {4, 32}}}));
  EXPECT_TRUE(app->routes.empty());
  EXPECT_TRUE(app->exports.empty());
}

TEST_F(ExpressFixture, MountedEndpointAndClientReference) {
  apply("config.ts", kConfig);
  apply("routes/users.ts", kUsers);
  apply("app.ts", kApp);
  apply("web/UserList.tsx", kClient);
  // Runs once all four files are in: the mount in app.ts can be joined only when the constant and
  // the router's routes are known.
  link_pending_changes(graph_, workspace_.root(), languages_);

  std::vector<NodeIndex> endpoints = graph_.find_endpoint_nodes_by_key("GET /api/users");
  ASSERT_EQ(endpoints.size(), 1u);
  NodeIndex endpoint = endpoints[0];
  // The joined endpoint belongs to the file that mounts the router, while its handler is the
  // function named in routes/users.ts.
  EXPECT_EQ(graph_.node_file_path(endpoint), "app.ts");
  EXPECT_EQ(graph_.node(endpoint)->handler(), "listUsers");
  // The router's own endpoint stays under its own path.
  EXPECT_EQ(graph_.find_endpoint_nodes_in_file("GET /users", "routes/users.ts").size(), 1u);

  // load() declares `res` from the fetch; the call still belongs to load, which references the
  // endpoint.
  std::vector<NodeIndex> load = graph_.find_function_nodes_by_name("load");
  ASSERT_EQ(load.size(), 1u);
  auto out = graph_.outgoing_edge_targets(load[0]);
  // Targets come as pairs of node and edge kind, so an edge of another kind to the endpoint would
  // not satisfy this.
  EXPECT_NE(std::find(out.begin(), out.end(), std::pair{endpoint, EdgeKind::References}),
            out.end());
}

}  // namespace
}  // namespace vy
