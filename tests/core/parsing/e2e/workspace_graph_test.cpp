// The fixture workspace (SQL, Prisma, Protocol Buffers, GraphQL, OpenAPI, Python, HTML, CSS and a
// small Rust crate) walked, detected, parsed through the language registry and applied to one
// graph; the assertions name the nodes and the cross-file edges that the languages meet on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/graph/apply_parsed_file.h"
#include "core/graph/graph_index.h"
#include "core/graph/graph_records.h"
#include "core/indexer/default_languages.h"
#include "core/parsing/e2e/e2e_graph.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using namespace e2e;

class WorkspaceGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fixture_dir(), workspace_.root(), fs::copy_options::recursive);
    keys_ = walk(workspace_.root());
    for (const std::string& key : keys_) apply_file(key);
    take_snapshot();
  }

  void apply_file(const std::string& key) {
    apply_parsed_file(index_, parse_outcome(index_.root, key), default_graph_languages());
  }

  void take_snapshot() { snapshot_ = snapshot_graph_index(index_); }

  // Nodes of that kind and name (endpoint key for endpoints) owned by the file.
  std::vector<const GraphNode*> find_all(const std::string& file, NodeKindTag tag,
                                         const std::string& name) const {
    std::vector<const GraphNode*> found;
    for (const GraphNode& node : snapshot_.nodes) {
      if (node.kind.tag == tag && node_name(node.kind) == name && node.meta.file_path == file) {
        found.push_back(&node);
      }
    }
    return found;
  }

  // The one node of that kind and name in the file; a test failure and none otherwise.
  std::optional<NodeIndex> node(const std::string& file, NodeKindTag tag,
                                const std::string& name) const {
    auto found = find_all(file, tag, name);
    EXPECT_EQ(found.size(), 1u) << node_kind_name(tag) << " `" << name << "` in " << file;
    if (found.size() != 1) return std::nullopt;
    return found.front()->id;
  }

  std::optional<NodeIndex> file(const std::string& key) const {
    return node(key, NodeKindTag::File, key);
  }

  size_t edge_count(NodeIndex from, NodeIndex to, EdgeKind kind) const {
    return std::ranges::count(snapshot_.edges, GraphEdge{from, to, kind});
  }

  const GraphNode& at(NodeIndex id) const {
    return *std::ranges::find(snapshot_.nodes, id, &GraphNode::id);
  }

  // Targets of the node's outgoing edges of that kind, described.
  std::vector<std::string> targets(NodeIndex from, EdgeKind kind) const {
    std::vector<std::string> out;
    for (const GraphEdge& edge : snapshot_.edges) {
      if (edge.from == from && edge.kind == kind) out.push_back(describe(at(edge.to)));
    }
    std::ranges::sort(out);
    return out;
  }

  // Expects `count` edges of `kind` from one named node to another (count 0: none).
  void expect_edge(std::optional<NodeIndex> from, std::optional<NodeIndex> to, EdgeKind kind,
                   size_t count = 1) const {
    ASSERT_TRUE(from && to);
    EXPECT_EQ(edge_count(*from, *to, kind), count)
        << edge_kind_name(kind) << " from " << describe(at(*from)) << " to " << describe(at(*to));
  }

  test::TempWorkspace workspace_{"vy-parsing-e2e"};
  GraphIndex index_ = new_graph_index(workspace_.root());
  std::vector<std::string> keys_;
  GraphSnapshot snapshot_;
};

constexpr auto kFile = NodeKindTag::File;
constexpr auto kFunction = NodeKindTag::Function;
constexpr auto kComponent = NodeKindTag::UiComponent;
constexpr auto kStruct = NodeKindTag::Struct;
constexpr auto kClass = NodeKindTag::Class;
constexpr auto kEnum = NodeKindTag::Enum;
constexpr auto kInterface = NodeKindTag::Interface;
constexpr auto kTrait = NodeKindTag::Trait;
constexpr auto kEndpoint = NodeKindTag::ApiEndpoint;
constexpr auto kModel = NodeKindTag::DbModel;
constexpr auto kImport = NodeKindTag::Import;

TEST_F(WorkspaceGraph, WalksEveryFileInIndexingOrder) {
  EXPECT_EQ(keys_,
            (std::vector<std::string>{"api.proto", "openapi.yaml", "schema.graphql", "Cargo.toml",
                                      "index.html", "models.py", "schema.prisma", "schema.sql",
                                      "site.css", "src/db.rs", "src/main.rs"}));
  for (const std::string& key : keys_) EXPECT_TRUE(file(key)) << key;
  // No language: a bare File node.
  auto cargo = file("Cargo.toml");
  ASSERT_TRUE(cargo);
  EXPECT_TRUE(targets(*cargo, EdgeKind::Contains).empty());
  EXPECT_TRUE(targets(*cargo, EdgeKind::Imports).empty());
}

TEST_F(WorkspaceGraph, DeclaresModelsInterfacesEnumsAndEndpointsOfEveryLanguage) {
  struct Expected {
    const char* file;
    NodeKindTag tag;
    const char* name;
  };
  const Expected expected[] = {
      // Database models: SQL tables, Prisma models, a Rust struct with a row derive.
      {"schema.sql", kModel, "users"},
      {"schema.sql", kModel, "orders"},
      {"schema.sql", kModel, "sessions_audit"},
      {"schema.prisma", kModel, "Account"},
      {"schema.prisma", kModel, "Session"},
      {"src/db.rs", kModel, "User"},
      // Interfaces and enums of the schema languages.
      {"api.proto", kInterface, "ListUsersRequest"},
      {"api.proto", kInterface, "GetUserRequest"},
      {"api.proto", kInterface, "User"},
      {"api.proto", kInterface, "UserList"},
      {"api.proto", kEnum, "Role"},
      {"schema.graphql", kInterface, "Node"},
      {"schema.graphql", kInterface, "User"},
      {"schema.graphql", kInterface, "NewUser"},
      {"schema.graphql", kEnum, "Role"},
      // Endpoints.
      {"api.proto", kEndpoint, "RPC /shop.Users/ListUsers"},
      {"api.proto", kEndpoint, "RPC /shop.Users/GetUser"},
      {"schema.graphql", kEndpoint, "QUERY /graphql#users"},
      {"schema.graphql", kEndpoint, "QUERY /graphql#user"},
      {"schema.graphql", kEndpoint, "MUTATION /graphql#createUser"},
      {"openapi.yaml", kEndpoint, "GET /api/users"},
      {"openapi.yaml", kEndpoint, "POST /api/users"},
      {"openapi.yaml", kEndpoint, "GET /api/users/{id}"},
      {"src/main.rs", kEndpoint, "GET /api/users"},
      {"src/main.rs", kEndpoint, "POST /api/users"},
      {"models.py", kEndpoint, "GET /api/users/{id}"},
      {"models.py", kEndpoint, "POST /api/accounts"},
      // The rest of the code.
      {"src/db.rs", kStruct, "NewUser"},
      {"src/db.rs", kStruct, "UserRepository"},
      {"src/db.rs", kTrait, "Repository"},
      {"src/db.rs", kFunction, "list_users"},
      {"src/db.rs", kFunction, "insert_user"},
      {"src/db.rs", kFunction, "audit"},
      {"src/main.rs", kFunction, "list_users_handler"},
      {"src/main.rs", kFunction, "main"},
      {"models.py", kClass, "Base"},
      {"models.py", kClass, "Account"},
      {"models.py", kFunction, "get_user"},
      {"index.html", kComponent, "document:index.html"},
      {"index.html", kComponent, "#user-list"},
      {"index.html", kComponent, ".card"},
      {"index.html", kComponent, "user-card"},
      {"site.css", kComponent, "#user-list"},
      {"site.css", kComponent, ".card"},
      {"site.css", kComponent, ".card--wide"},
      {"site.css", kComponent, "user-card"},
      {"site.css", kComponent, ".field"},
  };
  for (const Expected& e : expected) {
    auto id = node(e.file, e.tag, e.name);
    if (!id) continue;
    // Every symbol hangs under its own File node.
    expect_edge(file(e.file), id, EdgeKind::Contains);
  }

  // Endpoint details that linking relies on.
  auto rust_get = find_all("src/main.rs", kEndpoint, "GET /api/users");
  ASSERT_EQ(rust_get.size(), 1u);
  EXPECT_EQ(rust_get[0]->kind.handler(), "list_users_handler");
  auto rpc = find_all("api.proto", kEndpoint, "RPC /shop.Users/GetUser");
  ASSERT_EQ(rpc.size(), 1u);
  EXPECT_EQ(rpc[0]->kind.handler(), "GetUser");
  auto openapi_get = find_all("openapi.yaml", kEndpoint, "GET /api/users");
  ASSERT_EQ(openapi_get.size(), 1u);
  EXPECT_EQ(openapi_get[0]->kind.handler(), "listUsers");

  // Not everything is a model or an endpoint.
  EXPECT_TRUE(find_all("src/db.rs", kModel, "NewUser").empty());
  EXPECT_TRUE(find_all("src/main.rs", kEndpoint, "GET /").empty());
  EXPECT_TRUE(find_all("schema.prisma", kEnum, "Role").empty());
  EXPECT_TRUE(find_all("models.py", kModel, "Account").empty());
}

TEST_F(WorkspaceGraph, CodeReferencesTablesFunctionsAndTypesAcrossFiles) {
  // SQL in Rust code reaches the tables of schema.sql.
  auto users = node("schema.sql", kModel, "users");
  auto audit_table = node("schema.sql", kModel, "sessions_audit");
  auto list_users = node("src/db.rs", kFunction, "list_users");
  auto insert_user = node("src/db.rs", kFunction, "insert_user");
  auto audit = node("src/db.rs", kFunction, "audit");
  expect_edge(list_users, users, EdgeKind::References);
  expect_edge(insert_user, users, EdgeKind::References);
  expect_edge(audit, audit_table, EdgeKind::References);
  // A call inside the file, and one through a use declaration into src/db.rs.
  expect_edge(insert_user, audit, EdgeKind::References);
  auto handler = node("src/main.rs", kFunction, "list_users_handler");
  expect_edge(handler, list_users, EdgeKind::References);
  expect_edge(file("src/main.rs"), file("src/db.rs"), EdgeKind::Imports);
  ASSERT_TRUE(handler);
  EXPECT_EQ(targets(*handler, EdgeKind::References),
            std::vector<std::string>{"Function `list_users` in src/db.rs"});
  // Construction of a local struct; a trait implemented by a local struct.
  expect_edge(node("src/db.rs", kFunction, "new_user"), node("src/db.rs", kStruct, "NewUser"),
              EdgeKind::Instantiates);
  expect_edge(node("src/db.rs", kStruct, "UserRepository"), node("src/db.rs", kTrait, "Repository"),
              EdgeKind::Implements);

  // Foreign keys: within schema.sql, and to the Prisma model of the same name.
  auto orders = node("schema.sql", kModel, "orders");
  expect_edge(orders, users, EdgeKind::References, 2);  // the column and the ALTER TABLE
  expect_edge(audit_table, users, EdgeKind::References);
  expect_edge(audit_table, node("schema.prisma", kModel, "Session"), EdgeKind::References);
  auto account = node("schema.prisma", kModel, "Account");
  auto session = node("schema.prisma", kModel, "Session");
  expect_edge(account, session, EdgeKind::References);
  expect_edge(session, account, EdgeKind::References);

  // Protocol Buffers: rpc methods to their messages, messages to the types of their fields.
  auto list_rpc = node("api.proto", kEndpoint, "RPC /shop.Users/ListUsers");
  auto get_rpc = node("api.proto", kEndpoint, "RPC /shop.Users/GetUser");
  auto proto_user = node("api.proto", kInterface, "User");
  expect_edge(list_rpc, node("api.proto", kInterface, "ListUsersRequest"), EdgeKind::References);
  expect_edge(list_rpc, node("api.proto", kInterface, "UserList"), EdgeKind::References);
  expect_edge(get_rpc, node("api.proto", kInterface, "GetUserRequest"), EdgeKind::References);
  expect_edge(get_rpc, proto_user, EdgeKind::References);
  expect_edge(proto_user, node("api.proto", kEnum, "Role"), EdgeKind::References);
  expect_edge(node("api.proto", kInterface, "UserList"), proto_user, EdgeKind::References);
  ASSERT_TRUE(proto_user);
  // The Timestamp field names a type declared nowhere in the workspace.
  EXPECT_EQ(targets(*proto_user, EdgeKind::References),
            std::vector<std::string>{"Enum `Role` in api.proto"});

  // Python: inheritance within the file, and the route's handler.
  expect_edge(node("models.py", kClass, "Account"), node("models.py", kClass, "Base"),
              EdgeKind::Inherits);
  expect_edge(node("models.py", kEndpoint, "GET /api/users/{id}"),
              node("models.py", kFunction, "get_user"), EdgeKind::Contains);
}

TEST_F(WorkspaceGraph, CodeEndpointsImplementTheSchemaEndpointsOfEqualKey) {
  auto openapi_get = node("openapi.yaml", kEndpoint, "GET /api/users");
  auto openapi_post = node("openapi.yaml", kEndpoint, "POST /api/users");
  auto openapi_get_one = node("openapi.yaml", kEndpoint, "GET /api/users/{id}");
  auto rust_get = node("src/main.rs", kEndpoint, "GET /api/users");
  auto rust_post = node("src/main.rs", kEndpoint, "POST /api/users");
  auto python_get_one = node("models.py", kEndpoint, "GET /api/users/{id}");

  // A route contains its handler function.
  expect_edge(rust_get, node("src/main.rs", kFunction, "list_users_handler"), EdgeKind::Contains);
  expect_edge(rust_post, node("src/main.rs", kFunction, "create_user"), EdgeKind::Contains);

  expect_edge(rust_get, openapi_get, EdgeKind::Implements);
  expect_edge(rust_post, openapi_post, EdgeKind::Implements);
  expect_edge(python_get_one, openapi_get_one, EdgeKind::Implements);
  ASSERT_TRUE(rust_get && python_get_one);
  EXPECT_EQ(targets(*rust_get, EdgeKind::Implements),
            std::vector<std::string>{"ApiEndpoint `GET /api/users` in openapi.yaml"});
  // Equal keys of two code files are not joined; a key without a schema twin links nothing.
  EXPECT_EQ(targets(*python_get_one, EdgeKind::Implements),
            std::vector<std::string>{"ApiEndpoint `GET /api/users/{id}` in openapi.yaml"});
  auto python_post = node("models.py", kEndpoint, "POST /api/accounts");
  ASSERT_TRUE(python_post);
  EXPECT_TRUE(targets(*python_post, EdgeKind::Implements).empty());
}

TEST_F(WorkspaceGraph, PageImportsItsStylesheetAndReferencesItsElementsAndFormEndpoint) {
  auto page = file("index.html");
  auto document = node("index.html", kComponent, "document:index.html");
  ASSERT_TRUE(page && document);
  // The local stylesheet resolves to the workspace file; the CDN one stays unresolved.
  expect_edge(page, file("site.css"), EdgeKind::Imports);
  EXPECT_EQ(targets(*page, EdgeKind::Imports),
            (std::vector<std::string>{"File `site.css` in site.css",
                                      "Import `./site.css` in index.html"}));
  EXPECT_TRUE(find_all("index.html", kImport, "https://cdn.example.com/reset.css").empty());

  // The ids, classes and custom elements the page uses, which the stylesheet declares too.
  for (const char* name : {"#user-list", ".panel", ".card", ".card--wide", "user-card", ".field"}) {
    expect_edge(document, node("index.html", kComponent, name), EdgeKind::References);
    EXPECT_EQ(find_all("site.css", kComponent, name).size(), 1u) << name;
  }
  // The form posts to the endpoint the OpenAPI document declares.
  expect_edge(document, node("openapi.yaml", kEndpoint, "POST /api/users"), EdgeKind::References);
  // A stylesheet emits no relations of its own.
  auto sheet_selector = node("site.css", kComponent, ".card");
  ASSERT_TRUE(sheet_selector);
  EXPECT_TRUE(targets(*sheet_selector, EdgeKind::References).empty());
}

TEST_F(WorkspaceGraph, SchemaAppliedAfterTheCodeLinksEndpointsAndHandlers) {
  // As when the watcher re-indexes the schema: its nodes are replaced, and the endpoint linking
  // now runs from the schema side, over code endpoints and their handler functions.
  apply_file("openapi.yaml");
  take_snapshot();
  auto openapi_get = node("openapi.yaml", kEndpoint, "GET /api/users");
  auto openapi_get_one = node("openapi.yaml", kEndpoint, "GET /api/users/{id}");
  expect_edge(node("src/main.rs", kEndpoint, "GET /api/users"), openapi_get, EdgeKind::Implements);
  expect_edge(node("src/main.rs", kFunction, "list_users_handler"), openapi_get,
              EdgeKind::Implements);
  expect_edge(node("models.py", kEndpoint, "GET /api/users/{id}"), openapi_get_one,
              EdgeKind::Implements);
  expect_edge(node("models.py", kFunction, "get_user"), openapi_get_one, EdgeKind::Implements);
  // The page's form reference pointed at the replaced node: the page is linked again with it.
  auto document = node("index.html", kComponent, "document:index.html");
  ASSERT_TRUE(document);
  EXPECT_EQ(edge_count(*document, *node("openapi.yaml", kEndpoint, "POST /api/users"),
                       EdgeKind::References),
            1u);
}

TEST_F(WorkspaceGraph, RemovingTheSchemaDropsTheLinksIntoIt) {
  ASSERT_TRUE(remove_file_from_index(index_, "schema.sql", default_graph_languages()));
  take_snapshot();
  EXPECT_TRUE(find_all("schema.sql", kFile, "schema.sql").empty());
  auto list_users = node("src/db.rs", kFunction, "list_users");
  ASSERT_TRUE(list_users);
  EXPECT_TRUE(targets(*list_users, EdgeKind::References).empty());
  // Applying the code again finds no table to reference.
  apply_file("src/db.rs");
  take_snapshot();
  list_users = node("src/db.rs", kFunction, "list_users");
  ASSERT_TRUE(list_users);
  EXPECT_TRUE(targets(*list_users, EdgeKind::References).empty());
}

}  // namespace
}  // namespace vy
