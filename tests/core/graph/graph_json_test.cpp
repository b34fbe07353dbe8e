/*
 * These tests pin the JSON form of nodes, edges, snapshots and search results as exact text, so
 * key order, spelling and explicit nulls all count. Most inputs come from a small SemanticGraph,
 * where ids follow the order of insertion from 0; the rest are values built directly. A renamed or
 * reordered key fails here even if the JSON still means the same.
 */
#include "core/graph/graph_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/graph/graph_search.h"
#include "core/graph/semantic_graph.h"

namespace vy {
namespace {

TEST(GraphJson, FileNodeGolden) {
  SemanticGraph graph;
  NodeIndex file = graph.get_or_add_file_node("src/Main.rs");
  // The search text is the title, the kind label and the file path in lower case. A file's title
  // is its path, so the path appears twice.
  EXPECT_EQ(
      graph_node_json_text(graph.build_graph_node(file)),
      R"({"id":0,"kind":{"File":{"path":"src/Main.rs"}},"meta":{"title":"src/Main.rs",)"
      R"("kind_label":"File","file_path":"src/Main.rs","symbol_name":null,"source_span":null,)"
      R"("search_text":"src/main.rs file src/main.rs"}})");
}

TEST(GraphJson, EndpointWithoutMethodGolden) {
  SemanticGraph graph;
  NodeIndex file = graph.get_or_add_file_node("api/openapi.yaml");
  // Without a method the title is the bare path "/items", and the absent method and handler are
  // written as null instead of being left out. The node's file_path comes from the file it was
  // added to.
  NodeIndex endpoint =
      graph.add_symbol_node(file, NodeKind::api_endpoint(std::nullopt, "/items", std::nullopt),
                            GraphSourceSpan{3, 2, 5, 10});
  EXPECT_EQ(
      graph_node_json_text(graph.build_graph_node(endpoint)),
      R"({"id":1,"kind":{"ApiEndpoint":{"method":null,"path":"/items","handler":null}},)"
      R"("meta":{"title":"/items","kind_label":"API Endpoint","file_path":"api/openapi.yaml",)"
      R"("symbol_name":null,"source_span":{"start_line":3,"start_character":2,"end_line":5,)"
      R"("end_character":10},"search_text":"/items api endpoint api/openapi.yaml"}})");
}

TEST(GraphJson, EdgeAndSnapshotGolden) {
  EXPECT_EQ(graph_edge_json_text(GraphEdge{3, 9, EdgeKind::Imports}),
            R"({"from":3,"to":9,"kind":"Imports"})");
  SemanticGraph graph;
  // The quotes in this path check that names are escaped in the output.
  NodeIndex file = graph.get_or_add_file_node("a \"q\".ts");
  // No edge is added by hand: add_symbol_node itself makes the Contains edge from 0 to 1 expected
  // below.
  graph.add_symbol_node(file, NodeKind::named(NodeKindTag::Trait, "T"), std::nullopt);
  auto json = graph_snapshot_to_json(graph.snapshot_graph());
  EXPECT_EQ(json["nodes"][1]["kind"].dump(), R"({"Trait":{"name":"T"}})");
  EXPECT_EQ(json["edges"].dump(), R"([{"from":0,"to":1,"kind":"Contains"}])");
  EXPECT_EQ(json["nodes"][0]["kind"].dump(), R"({"File":{"path":"a \"q\".ts"}})");
}

TEST(GraphJson, EveryEdgeKindAndNamedKindIsSpelledAsItsVariant) {
  // The list is kept by hand, so a new EdgeKind is not covered until it is added here.
  const std::vector<std::pair<EdgeKind, std::string>> edges = {
      {EdgeKind::Contains, "Contains"},         {EdgeKind::Imports, "Imports"},
      {EdgeKind::Inherits, "Inherits"},         {EdgeKind::Implements, "Implements"},
      {EdgeKind::Instantiates, "Instantiates"}, {EdgeKind::References, "References"},
      {EdgeKind::MutatesState, "MutatesState"}};
  for (const auto& [kind, name] : edges) EXPECT_EQ(edge_kind_to_json(kind), name);
  EXPECT_EQ(node_kind_to_json(NodeKind::named(NodeKindTag::UiComponent, "App")).dump(),
            R"({"UiComponent":{"name":"App"}})");
  EXPECT_EQ(node_kind_to_json(NodeKind::named(NodeKindTag::DbModel, "users")).dump(),
            R"({"DbModel":{"name":"users"}})");
  // An import carries its specifier under "target", where the named kinds above use "name".
  EXPECT_EQ(node_kind_to_json(NodeKind::import("./b")).dump(), R"({"Import":{"target":"./b"}})");
  EXPECT_EQ(node_kind_to_json(NodeKind::api_endpoint("GET", "/u", "h")).dump(),
            R"({"ApiEndpoint":{"method":"GET","path":"/u","handler":"h"}})");
}

TEST(GraphJson, SearchResultGolden) {
  // The fields are filled by position: the three after the kind label are file path, start line
  // and start character, and 314 is the score.
  SemanticSearchResult result{7, "User", "Struct", std::nullopt, 4, std::nullopt, 314};
  EXPECT_EQ(search_result_to_json(result).dump(),
            R"({"node_id":7,"title":"User","kind_label":"Struct","file_path":null,"start_line":4,)"
            R"("start_character":null,"score":314})");
}

}  // namespace
}  // namespace vy
