/*
 * Checks semantic_search, list_file_symbols, inspect_graph_node and describe_file_relations
 * against small graphs built in memory. The shared sample graph has gaps in its ids, a
 * self-reference, an edge to a node that is gone, and symbols without a file or span, so the tests
 * cover lookups and fallbacks as well as plain answers. The fixture hands its current graph to
 * each call, and a test may swap it between calls. Printed lines count from 1, while the
 * structured data keeps the zero-based lines of the graph.
 */
#include "core/mcp/tools/graph_tools.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/graph/graph_json.h"
#include "support/temp_workspace.h"
#include "tool_calls.h"

namespace vy {
namespace {

using nlohmann::ordered_json;
using namespace vy::test;

// Title and path start out equal; the sample graph later changes the path of one node to tell
// lookup by title from lookup by path.
GraphNode file_node(NodeIndex id, std::string path) {
  GraphNode node{id, NodeKind::file(path), {}};
  node.meta.title = path;
  node.meta.kind_label = "File";
  node.meta.file_path = path;
  node.meta.search_text = path;
  return node;
}

// The tag sets the kind and the label is the text the tools print; nothing here ties the two
// together. An empty path or span stands for a symbol whose place is unknown.
GraphNode symbol_node(NodeIndex id, NodeKindTag tag, std::string label, std::string name,
                      std::optional<std::string> path, std::optional<GraphSourceSpan> span) {
  GraphNode node{id, NodeKind::named(tag, name), {}};
  node.meta.title = name;
  node.meta.kind_label = std::move(label);
  node.meta.file_path = std::move(path);
  node.meta.symbol_name = name;
  node.meta.source_span = span;
  node.meta.search_text = name;
  return node;
}

// Ids with gaps, as a graph that has lost nodes lists them.
std::shared_ptr<const GraphSnapshot> sample_graph() {
  // Ids and positions differ from the second node on: id 2 sits at position 1, id 7 at position 4.
  // Code that used an id as an index would pick the wrong node. The ids must stay ascending for
  // the binary search.
  auto graph = std::make_shared<GraphSnapshot>();
  graph->nodes = {
      file_node(0, "src/lib.ts"),
      symbol_node(2, NodeKindTag::Function, "Function", "load_config", "src/lib.ts",
                  GraphSourceSpan{41, 2, 50, 1}),
      symbol_node(3, NodeKindTag::Struct, "Struct", "Config", "src/lib.ts",
                  GraphSourceSpan{9, 0, 12, 1}),
      symbol_node(5, NodeKindTag::Class, "Class", "Loose", "src/lib.ts", std::nullopt),
      file_node(7, "src/main.ts"),
      symbol_node(8, NodeKindTag::Function, "Function", "orphan", std::nullopt,
                  GraphSourceSpan{0, 4, 0, 9}),
      symbol_node(9, NodeKindTag::Function, "Function", "nowhere", std::nullopt, std::nullopt),
  };
  // Position 4 holds the node with id 7.
  graph->nodes[4].meta.file_path = "other/main.ts";  // found by its title only
  // Each edge is source, target, kind. The two files import each other, so a tool that mixes up
  // directions still gets the right counts; the edge kinds and titles matter too.
  graph->edges = {
      {0, 2, EdgeKind::Contains},    {0, 3, EdgeKind::Contains}, {0, 5, EdgeKind::Contains},
      {7, 0, EdgeKind::Imports},     {0, 7, EdgeKind::Imports},  {2, 2, EdgeKind::References},
      {2, 42, EdgeKind::References},  // its other end is gone
  };
  return graph;
}

class GraphTools : public ::testing::Test {
 protected:
  // Reads graph_ at call time, so replacing it in a test affects the next call. Passing false
  // leaves the context without a graph, as when none has been built.
  Result<ToolResult> call(const char* tool, const char* args, bool with_graph = true) {
    ToolContext context = tool_context(ws_.root());
    if (with_graph) context.graph = graph_;
    return call_tool(context, tool, args);
  }
  TempWorkspace ws_;
  std::shared_ptr<const GraphSnapshot> graph_ = sample_graph();
};

TEST_F(GraphTools, OrderOfChecks) {
  // semantic_search and list_file_symbols check their arguments before the graph; the other two
  // need the graph first, so even "null" arguments are answered with the missing graph. In the row
  // with node_id 4, the query would find Config, but an unknown id does not fall back to it.
  const struct {
    const char* tool;
    const char* args;
    bool graph;
    const char* error;
  } cases[] = {
      {"semantic_search", R"({"query":"   "})", false, "query is required"},
      {"semantic_search", R"({"query":"x"})", false, "semantic graph is unavailable"},
      {"list_file_symbols", "{}", false, "path is required"},
      {"list_file_symbols", R"({"path":"src/lib.ts"})", false, "semantic graph is unavailable"},
      {"inspect_graph_node", "null", false, "semantic graph is unavailable"},
      {"describe_file_relations", "{}", false, "semantic graph is unavailable"},
      {"describe_file_relations", "{}", true, "path is required"},
      {"describe_file_relations", R"({"path":"nope.ts"})", true, "file node not found"},
      {"inspect_graph_node", "{}", true, "graph node not found"},
      {"inspect_graph_node", R"({"node_id":4,"query":"Config"})", true, "graph node not found"},
      {"inspect_graph_node", R"({"query":"zzzzqqq"})", true, "graph node not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(call(c.tool, c.args, c.graph)), c.error) << c.tool << " " << c.args;
  }
}

TEST_F(GraphTools, SemanticSearchLimitsAndLines) {
  // Seventy matching nodes, more than the highest limit, so the cap decides the count and not the
  // supply.
  auto many = std::make_shared<GraphSnapshot>();
  for (NodeIndex id = 0; id < 70; ++id) {
    many->nodes.push_back(symbol_node(id, NodeKindTag::Function, "Function",
                                      "handler_" + std::to_string(id), "src/h.ts", std::nullopt));
  }
  graph_ = many;
  // The limit is pasted in as JSON text, which allows null, fractions and quoted values. A failed
  // call gives 999, which no check expects.
  auto hits = [&](const char* limit) {
    const auto result = call("semantic_search",
                             (std::string(R"({"query":"handler","limit":)") + limit + "}").c_str());
    return result ? result->data->at("results").size() : 999u;
  };
  // Zero is raised to 1, 500 is cut to 60, and null takes the default of 12.
  EXPECT_EQ(hits("0"), 1u);
  EXPECT_EQ(hits("500"), 60u);
  EXPECT_EQ(hits("null"), 12u);
  for (const char* limit : {"-3", "2.5", "\"7\""}) {
    const auto refused = call(
        "semantic_search", (std::string(R"({"query":"handler","limit":)") + limit + "}").c_str());
    EXPECT_EQ(error_of(refused), "limit must be a non-negative integer") << limit;
  }

  graph_ = sample_graph();
  // Finding nothing is a success with an empty list here, whereas inspect_graph_node reports an
  // error for the same query.
  const auto none = call("semantic_search", R"({"query":"zzzzqqq"})");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->stdout, "");
  EXPECT_EQ(*none->data, ordered_json::parse(R"({"query":"zzzzqqq","results":[]})"));

  const auto found = call("semantic_search", R"({"query":"  load_config "})");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->stdout.substr(0, found->stdout.find('\n')),
            "Function | load_config | src/lib.ts:42");
  EXPECT_EQ(found->data->at("query"), "load_config");
  // The score is copied from the result itself, which leaves its value open while still pinning
  // the other fields and their names.
  EXPECT_EQ(found->data->at("results")[0],
            ordered_json::parse(
                R"({"node_id":2,"title":"load_config","kind_label":"Function",
              "file_path":"src/lib.ts","start_line":41,"start_character":2,"score":)" +
                std::to_string(found->data->at("results")[0]["score"].get<int64_t>()) + "}"));

  EXPECT_EQ(
      format_search_hits({{8, "orphan", "Function", std::nullopt, 0, 4, 1},
                          {9, "nowhere", "Function", std::nullopt, std::nullopt, std::nullopt, 1}}),
      "Function | orphan | -:1\nFunction | nowhere | -");
}

TEST_F(GraphTools, ListFileSymbols) {
  const auto listed = call("list_file_symbols", R"({"path":" src/lib.ts "})");
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(listed->stdout,
            "Function | load_config | line 42\nStruct | Config | line 10\nClass | Loose | line -");
  EXPECT_EQ(listed->data->at("path"), "src/lib.ts");
  EXPECT_EQ(
      listed->data->at("symbols")[2],
      ordered_json::parse(
          R"({"node_id":5,"title":"Loose","kind_label":"Class","symbol_name":"Loose","source_span":null})"));
  EXPECT_EQ(listed->data->at("symbols")[1]["source_span"], source_span_to_json({9, 0, 12, 1}));

  // The limit keeps the first symbols in graph order, so load_config remains although Config
  // stands higher in the file.
  const auto one = call("list_file_symbols", R"({"path":"src/lib.ts","limit":1})");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->stdout, "Function | load_config | line 42");
  // Unlike the file tools, this one compares the path as written, so a backslash spelling matches
  // nothing. An unmatched path gives an empty list, not an error.
  for (const char* path : {R"({"path":"src\\lib.ts"})", R"({"path":"missing.ts"})"}) {
    const auto empty = call("list_file_symbols", path);
    ASSERT_TRUE(empty) << path;
    EXPECT_EQ(empty->stdout, "");
    EXPECT_EQ(empty->data->at("symbols"), ordered_json::array());
  }
  // The title is a number and the label is missing; both fall back to placeholders instead of
  // throwing.
  EXPECT_EQ(format_symbol_line(ordered_json::parse(R"({"title":3})")), "Symbol | - | line -");
}

TEST_F(GraphTools, InspectGraphNode) {
  // Node 0 has three Contains edges and one Imports edge going out, hence 4, and one Imports edge
  // coming in from node 7.
  const auto first = call("inspect_graph_node", R"({"node_id":0})");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(
      first->stdout,
      "node_id: 0\ntitle: src/lib.ts\nkind: File\nfile: src/lib.ts\nincoming: 1\noutgoing: 4");
  EXPECT_EQ(first->data->at("node"), graph_node_to_json(graph_->nodes[0]));
  EXPECT_EQ(first->data->at("incoming"),
            ordered_json::parse(R"([{"edge_kind":"Imports","node_id":7,"title":"src/main.ts",
              "kind_label":"File","file_path":"other/main.ts"}])"));
  EXPECT_EQ(first->data->at("outgoing").size(), 4u);
  // This id is 2 to the 32nd power and is answered with node 0, its value modulo 2 to the 32nd.
  EXPECT_EQ(call("inspect_graph_node", R"({"node_id":4294967296})")->data->at("node")["id"], 0);

  // Node 2 has two outgoing edges, but the one to 42 is dropped because that node does not exist.
  // The self-reference appears in both directions.
  const auto self = call("inspect_graph_node", R"({"node_id":2})");
  ASSERT_TRUE(self);
  EXPECT_EQ(self->data->at("outgoing"),
            ordered_json::parse(R"([{"edge_kind":"References","node_id":2,"title":"load_config",
              "kind_label":"Function","file_path":"src/lib.ts"}])"));
  EXPECT_EQ(self->data->at("incoming").size(), 2u);  // the file's Contains and its own reference

  // A node_id of the wrong type is refused even though the query would match; a null one counts as
  // absent and lets the query decide.
  EXPECT_EQ(error_of(call("inspect_graph_node", R"({"node_id":"5","query":"orphan"})")),
            "node_id must be a non-negative integer");
  const auto by_query = call("inspect_graph_node", R"({"node_id":null,"query":"orphan"})");
  ASSERT_TRUE(by_query);
  EXPECT_EQ(by_query->stdout,
            "node_id: 8\ntitle: orphan\nkind: Function\nfile: -\nincoming: 0\noutgoing: 0");
  EXPECT_EQ(by_query->data->at("incoming"), ordered_json::array());
}

TEST_F(GraphTools, DescribeFileRelations) {
  // Imports are the outgoing Imports edges and imported_by the incoming ones, one each between the
  // two files.
  const auto lib = call("describe_file_relations", R"({"path":"src/lib.ts"})");
  ASSERT_TRUE(lib) << lib.error().message();
  EXPECT_EQ(lib->stdout, "file: src/lib.ts\nsymbols: 3\nimports: 1\nimported_by: 1");
  EXPECT_EQ(lib->data->at("symbols")[0],
            ordered_json::parse(R"({"node_id":2,"title":"load_config","kind_label":"Function",
              "source_span":{"start_line":41,"start_character":2,"end_line":50,"end_character":1}})"));
  EXPECT_EQ(
      lib->data->at("imports"),
      ordered_json::parse(
          R"([{"node_id":7,"title":"src/main.ts","kind_label":"File","file_path":"other/main.ts"}])"));

  // This node's own path is other/main.ts, so the match comes from its title, and the printed line
  // shows src/main.ts.
  const auto by_title = call("describe_file_relations", R"({"path":"src/main.ts"})");
  ASSERT_TRUE(by_title);
  EXPECT_EQ(by_title->stdout, "file: src/main.ts\nsymbols: 0\nimports: 1\nimported_by: 1");

  // A lone file without edges must give zero counts, not an error.
  auto lonely = std::make_shared<GraphSnapshot>();
  lonely->nodes = {file_node(3, "a.ts")};
  graph_ = lonely;
  EXPECT_EQ(call("describe_file_relations", R"({"path":"a.ts"})")->stdout,
            "file: a.ts\nsymbols: 0\nimports: 0\nimported_by: 0");
}

// The search relies on ids in ascending order. The result must point at the element inside the
// given list, which is why addresses are compared and the loop takes references.
TEST(FindGraphNode, BinarySearchOverAscendingIds) {
  const auto graph = sample_graph();
  for (const GraphNode& node : graph->nodes)
    EXPECT_EQ(find_graph_node(graph->nodes, node.id), &node);
  // Ids 1, 4 and 6 fall into gaps, while 10 and 42 lie past the last id, 9.
  for (NodeIndex id : {1u, 4u, 6u, 10u, 42u}) EXPECT_EQ(find_graph_node(graph->nodes, id), nullptr);
  EXPECT_EQ(find_graph_node({}, 0), nullptr);
}

}  // namespace
}  // namespace vy
