// The fixture folder holds one small project file per scanner; their parses are what the graph
// gets.

#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parsing/graphql.h"
#include "core/parsing/openapi.h"
#include "core/parsing/prisma.h"
#include "core/parsing/proto.h"
#include "core/parsing/python.h"
#include "core/parsing/scanners/scanner_test_support.h"
#include "core/parsing/sql.h"
#include "support/test_dirs.h"

namespace vy {
namespace {

using namespace scanner_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Reads a whole fixture into a string. A file that cannot be opened is recorded as a failure under
// its name, and the empty text returned then lets the test go on to its own expectations.
std::string fixture(const std::string& name) {
  // Binary mode keeps line endings as they are on disk; text mode on Windows would translate them,
  // and the scanners would see other bytes than those stored.
  std::ifstream in(std::string(VY_SOURCE_DIR) + "/tests/core/parsing/scanners/fixtures/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Works for any scanner with this signature, which is why the parser comes in as a function
// pointer. Default arguments do not carry over to a pointer, so the path and the deadline have to
// be passed explicitly.
ParsedFile parse_fixture(Result<ParsedFile> (*parse)(std::string_view,
                                                     std::optional<std::string_view>,
                                                     ParseDeadline),
                         const std::string& name) {
  // The parser receives a view of this string, so it needs a name and a lifetime that covers the
  // call.
  const std::string text = fixture(name);
  auto file = parse(text, std::string_view(name), ParseDeadline{});
  EXPECT_TRUE(file.has_value()) << name << ": " << (file ? "" : file.error().chain_text());
  // On failure the caller gets an empty file, so its matchers report the missing symbols instead
  // of the test touching an absent value.
  return file.value_or(ParsedFile{});
}

// The argument order is the direction of the link: the first type is the one that mentions the
// second. Both ends are in the Type category, as for a foreign key or a message field.
ParsedRelation type_ref(std::string a, std::string b) {
  return rel(std::move(a), SymbolCategory::Type, std::move(b), SymbolCategory::Type,
             EdgeKind::References);
}
// The first argument is the full endpoint name including its "RPC " prefix, not the bare method
// name, because the relation has to match the name of the endpoint symbol.
ParsedRelation rpc_ref(std::string a, std::string b) {
  return rel(std::move(a), SymbolCategory::Endpoint, std::move(b), SymbolCategory::Type,
             EdgeKind::References);
}

TEST(ScannerFixtures, SqlSchema) {
  const ParsedFile file = parse_fixture(&parse_sql, "schema.sql");
  EXPECT_THAT(file.imports, IsEmpty());
  // The matcher ignores order here, unlike the ElementsAre used for symbols in the tests below, so
  // this test does not fix the order in which tables are reported.
  EXPECT_THAT(file.symbols,
              UnorderedElementsAre(
                  named("users", SymbolCategory::Type, NodeKindTag::DbModel, span(1, 0, 34)),
                  named("orders", SymbolCategory::Type, NodeKindTag::DbModel, span(6, 0, 21))));
  // The repeated entry is intended: two references from orders to users stay two relations, and
  // ElementsAre would fail if they were merged into one.
  EXPECT_THAT(file.relations,
              ElementsAre(type_ref("orders", "users"), type_ref("orders", "users")));
}

TEST(ScannerFixtures, PythonModels) {
  const ParsedFile file = parse_fixture(&parse_python, "models.py");
  // A module comes before the names taken from it, which are joined to it by a dot, as in
  // "fastapi" and then "fastapi.APIRouter". Relative modules keep their leading dot, so "." is
  // followed by ".db" and not by "..db".
  EXPECT_THAT(file.imports, ElementsAre("fastapi", "fastapi.APIRouter", ".", ".db", ".schemas",
                                        ".schemas.UserOut", ".schemas.OrderOut"));
  // An endpoint follows directly after its handler and shares the handler's span. The method
  // display_name is listed as a plain function after its class, with its start column of 4 as the
  // sign of its nesting.
  EXPECT_THAT(
      file.symbols,
      ElementsAre(
          named("Base", SymbolCategory::Type, NodeKindTag::Class, span(7, 0, 11)),
          named("User", SymbolCategory::Type, NodeKindTag::Class, span(11, 0, 17)),
          named("display_name", SymbolCategory::Function, NodeKindTag::Function, span(12, 4, 27)),
          named("get_user", SymbolCategory::Function, NodeKindTag::Function, span(17, 0, 33)),
          endpoint("GET", "/users/{user_id}", "get_user", span(17, 0, 33)),
          named("create_order", SymbolCategory::Function, NodeKindTag::Function, span(23, 0, 24)),
          endpoint("POST", "/orders", "create_order", span(23, 0, 24))));
  // Inheritance comes before the route relations. The Contains link runs from the endpoint to the
  // function, and its source keeps the path placeholder: "GET /users/{user_id}".
  EXPECT_THAT(file.relations,
              ElementsAre(rel("User", SymbolCategory::Type, "Base", SymbolCategory::Type,
                              EdgeKind::Inherits),
                          rel("GET /users/{user_id}", SymbolCategory::Endpoint, "get_user",
                              SymbolCategory::Function, EdgeKind::Contains),
                          rel("POST /orders", SymbolCategory::Endpoint, "create_order",
                              SymbolCategory::Function, EdgeKind::Contains)));
}

// A real module whose docstrings show code (the standard library's abc.py, cut after its third
// class): the example classes and methods inside the docstrings are text, not declarations.
TEST(ScannerFixtures, PythonDocstringsWithCode) {
  const ParsedFile file = parse_fixture(&parse_python, "abc_docstrings.py");
  EXPECT_THAT(file.imports, IsEmpty());
  // The list is complete and ordered, so a class or method picked up from a docstring would show
  // as an extra element. The two __init__ entries have the same name and can be told apart by
  // their spans alone.
  EXPECT_THAT(
      file.symbols,
      ElementsAre(
          named("abstractmethod", SymbolCategory::Function, NodeKindTag::Function, span(6, 0, 28)),
          named("abstractclassmethod", SymbolCategory::Type, NodeKindTag::Class, span(27, 0, 39)),
          named("__init__", SymbolCategory::Function, NodeKindTag::Function, span(42, 4, 33)),
          named("abstractstaticmethod", SymbolCategory::Type, NodeKindTag::Class, span(47, 0, 41)),
          named("__init__", SymbolCategory::Function, NodeKindTag::Function, span(62, 4, 33))));
  // The two classes derive from the builtins classmethod and staticmethod, which the file does not
  // declare, and no Inherits relation is expected for them.
  EXPECT_THAT(file.relations, IsEmpty());
}

TEST(ScannerFixtures, ProtoApi) {
  const ParsedFile file = parse_fixture(&parse_proto, "api.proto");
  EXPECT_THAT(file.imports, IsEmpty());
  // An rpc is named by its gRPC path, package and service joined by a dot and then the method, so
  // CreateOrder in shop.Orders gives "/shop.Orders/CreateOrder". The handler stays the bare method
  // name. Messages count as Interface and enums as Enum.
  EXPECT_THAT(
      file.symbols,
      ElementsAre(
          endpoint("RPC", "/shop.Orders/CreateOrder", "CreateOrder", span(7, 2, 55)),
          endpoint("RPC", "/shop.Orders/GetOrder", "GetOrder", span(8, 2, 49)),
          named("CreateOrderRequest", SymbolCategory::Type, NodeKindTag::Interface,
                span(11, 0, 28)),
          named("GetOrderRequest", SymbolCategory::Type, NodeKindTag::Interface, span(16, 0, 25)),
          named("Order", SymbolCategory::Type, NodeKindTag::Interface, span(20, 0, 15)),
          named("LineItem", SymbolCategory::Type, NodeKindTag::Interface, span(26, 0, 18)),
          named("Status", SymbolCategory::Type, NodeKindTag::Enum, span(31, 0, 13))));
  // The rpc links come first, with the request message ahead of the returned one, and the links
  // between messages and the types of their fields follow.
  EXPECT_THAT(file.relations,
              ElementsAre(rpc_ref("RPC /shop.Orders/CreateOrder", "CreateOrderRequest"),
                          rpc_ref("RPC /shop.Orders/CreateOrder", "Order"),
                          rpc_ref("RPC /shop.Orders/GetOrder", "GetOrderRequest"),
                          rpc_ref("RPC /shop.Orders/GetOrder", "Order"),
                          type_ref("CreateOrderRequest", "LineItem"), type_ref("Order", "Status")));
}

// A real service whose every rpc has an option block (google/pubsub/v1/schema.proto, cut after its
// first message); the last rpc is written over two lines.
TEST(ScannerFixtures, ProtoServiceWithOptionBlocks) {
  const ParsedFile file = parse_fixture(&parse_proto, "pubsub_schema_service.proto");
  const std::string service = "/google.pubsub.v1.SchemaService/";
  // The rpcs have to come out one by one although an option block stands between them. The enum
  // Type starts at column 2, inside the message, and is listed under its bare name without the
  // name of the message around it.
  EXPECT_THAT(
      file.symbols,
      ElementsAre(endpoint("RPC", service + "CreateSchema", "CreateSchema", span(41, 2, 58)),
                  endpoint("RPC", service + "GetSchema", "GetSchema", span(50, 2, 52)),
                  endpoint("RPC", service + "ListSchemas", "ListSchemas", span(58, 2, 69)),
                  endpoint("RPC", service + "DeleteSchema", "DeleteSchema", span(66, 2, 73)),
                  endpoint("RPC", service + "ValidateSchema", "ValidateSchema", span(74, 2, 78)),
                  endpoint("RPC", service + "ValidateMessage", "ValidateMessage", span(83, 2, 45)),
                  named("Schema", SymbolCategory::Type, NodeKindTag::Interface, span(93, 0, 16)),
                  named("Type", SymbolCategory::Type, NodeKindTag::Enum, span(100, 2, 13))));
  // Six rpcs give just two relations, both to Schema, the one message in the symbol list. Request
  // and response types that the file does not declare get no relation, so links never point at a
  // name without a symbol here.
  EXPECT_THAT(file.relations, ElementsAre(rpc_ref("RPC " + service + "CreateSchema", "Schema"),
                                          rpc_ref("RPC " + service + "GetSchema", "Schema")));
}

TEST(ScannerFixtures, GraphQlSchema) {
  const ParsedFile file = parse_fixture(&parse_graphql, "schema.graphql");
  // The root types do not appear as symbols themselves; their fields do, as endpoints under one
  // shared path with the field name after the #. The other types come out as Interface or Enum,
  // like the messages and enums of a proto file.
  EXPECT_THAT(
      file.symbols,
      ElementsAre(named("Node", SymbolCategory::Type, NodeKindTag::Interface, span(1, 0, 16)),
                  named("User", SymbolCategory::Type, NodeKindTag::Interface, span(5, 0, 27)),
                  named("NewOrder", SymbolCategory::Type, NodeKindTag::Interface, span(10, 0, 16)),
                  named("Status", SymbolCategory::Type, NodeKindTag::Enum, span(14, 0, 13)),
                  endpoint("QUERY", "/graphql#user", "user", span(20, 2, 21)),
                  endpoint("QUERY", "/graphql#orders", "orders", span(21, 2, 31)),
                  endpoint("MUTATION", "/graphql#createOrder", "createOrder", span(25, 2, 38))));
  // The endpoints carry a handler name, yet unlike the Python routes they give no Contains
  // relation, as the schema holds no function to link to.
  EXPECT_THAT(file.relations, IsEmpty());
}

// The root types of a large public schema as its dump prints them: descriptions as """ blocks and
// single lines, one argument per line (`input:`, `type:`), a description holding a code sample.
TEST(ScannerFixtures, GraphQlPublicSchemaRootTypes) {
  const ParsedFile file = parse_fixture(&parse_graphql, "hosting_api.graphql");
  // Built in the order the parser has to report: the query fields first, then the mutation fields.
  // The comparison below covers the whole list, so an argument line such as "type:" or a line of
  // sample code taken for a declaration would show up as an extra name.
  std::vector<std::string> expected;
  for (const char* field : {"codeOfConduct",
                            "codesOfConduct",
                            "enterprise",
                            "enterpriseAdministratorInvitation",
                            "license",
                            "licenses",
                            "marketplaceCategories",
                            "marketplaceListings",
                            "meta",
                            "node",
                            "nodes",
                            "organization",
                            "rateLimit",
                            "relay",
                            "repository",
                            "repositoryOwner",
                            "resource",
                            "search",
                            "topic",
                            "user",
                            "viewer"})
    expected.push_back(std::string("QUERY /graphql#") + field);
  for (const char* field : {"clearLabelsFromLabelable",
                            "cloneProject",
                            "closeIssue",
                            "closePullRequest",
                            "convertProjectCardNoteToIssue",
                            "createBranchProtectionRule",
                            "createCheckRun",
                            "createCommitOnBranch",
                            "createDeployment",
                            "createIssue",
                            "createLabel",
                            "createPullRequest",
                            "createRef",
                            "createRepository",
                            "deleteIssue",
                            "deleteIssueComment",
                            "deleteRef",
                            "disablePullRequestAutoMerge",
                            "enablePullRequestAutoMerge",
                            "followUser",
                            "lockLockable",
                            "mergeBranch",
                            "mergePullRequest",
                            "pinIssue",
                            "removeAssigneesFromAssignable",
                            "reopenIssue",
                            "requestReviews",
                            "resolveReviewThread",
                            "submitPullRequestReview",
                            "transferIssue",
                            "unlockLockable",
                            "updateRef",
                            "updateSubscription",
                            "updateTopics"})
    expected.push_back(std::string("MUTATION /graphql#") + field);
  EXPECT_EQ(names_of(file.symbols), expected);
  // Names alone would not reveal a symbol filed under the wrong category or kind, so both are
  // checked here, with the name printed to identify the one that fails.
  for (const ParsedSymbol& symbol : file.symbols) {
    EXPECT_EQ(symbol.category, SymbolCategory::Endpoint) << symbol.name;
    EXPECT_EQ(symbol.kind.tag, NodeKindTag::ApiEndpoint) << symbol.name;
  }
}

TEST(ScannerFixtures, PrismaSchema) {
  const ParsedFile file = parse_fixture(&parse_prisma, "schema.prisma");
  EXPECT_THAT(
      file.symbols,
      ElementsAre(named("Account", SymbolCategory::Type, NodeKindTag::DbModel, span(14, 0, 15)),
                  named("Invoice", SymbolCategory::Type, NodeKindTag::DbModel, span(21, 0, 15)),
                  named("Profile", SymbolCategory::Type, NodeKindTag::DbModel, span(28, 0, 15))));
  // Links run both ways because each side is recorded as a source of its own: Account points to
  // Invoice and Invoice back to Account. They are grouped by source, in the order in which the
  // models are declared.
  EXPECT_THAT(file.relations,
              ElementsAre(type_ref("Account", "Invoice"), type_ref("Account", "Profile"),
                          type_ref("Invoice", "Account"), type_ref("Profile", "Account")));
}

TEST(ScannerFixtures, OpenApiDocument) {
  const ParsedFile file = parse_fixture(&parse_openapi, "openapi.yaml");
  // Endpoints from an OpenAPI document carry no span. An operation without a handler name, here
  // GET /orders, is still reported, and two methods on the same path give two endpoints.
  EXPECT_THAT(file.symbols,
              ElementsAre(endpoint("GET", "/users/{user_id}", "get_user", std::nullopt),
                          endpoint("GET", "/orders", std::nullopt, std::nullopt),
                          endpoint("POST", "/orders", "create_order", std::nullopt)));
}

}  // namespace
}  // namespace vy
