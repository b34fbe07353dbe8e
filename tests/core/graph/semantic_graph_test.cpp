/*
 * Checks the graph that holds files, symbols and the edges between them. Nodes and edges live in
 * numbered slots, and removal frees a slot for a later addition, so many tests pin exact ids and
 * what must vanish with a node: its edges, its span and its entries in the name lookups. Others
 * check the records built from nodes, first singly and then as a whole snapshot. The last test
 * runs random changes and compares the journal's delta with the difference of two snapshots.
 */
#include "core/graph/semantic_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "core/graph/graph_queries.h"

namespace vy {
namespace {

NodeKind function(std::string name) {
  return NodeKind::named(NodeKindTag::Function, std::move(name));
}

// The second call must return the first id and leave both the node count and the path index at one
// entry.
TEST(SemanticGraph, FileNodeIsCreatedOnce) {
  SemanticGraph graph;
  NodeIndex a = graph.get_or_add_file_node("src/a.ts");
  NodeIndex again = graph.get_or_add_file_node("src/a.ts");
  EXPECT_EQ(a, again);
  EXPECT_EQ(graph.node_count(), 1u);
  EXPECT_EQ(graph.file_index().size(), 1u);
}

// Removing a file with three symbols frees the symbols' slots (newest symbol first) and then the
// File node's; the next additions take them in reverse order of freeing.
TEST(SemanticGraph, FreedSlotsAreReusedLastFreedFirst) {
  SemanticGraph graph;
  NodeIndex other = graph.get_or_add_file_node("other.rs");
  NodeIndex file = graph.get_or_add_file_node("src/lib.rs");
  NodeIndex s1 = graph.add_symbol_node(file, function("one"), std::nullopt);
  NodeIndex s2 = graph.add_symbol_node(file, function("two"), std::nullopt);
  NodeIndex s3 = graph.add_symbol_node(file, function("three"), std::nullopt);
  NodeIndex tail = graph.add_symbol_node(other, function("tail"), std::nullopt);

  ASSERT_TRUE(graph.remove_file_from_graph("src/lib.rs"));
  EXPECT_EQ(graph.node_count(), 2u);

  std::vector<NodeIndex> reused;
  for (int i = 0; i < 5; ++i) reused.push_back(graph.add_node(function("n" + std::to_string(i))));
  // Ids were handed out as other 0, file 1, s1 to s3 2 to 4, tail 5. Removal frees 4, 3, 2, 1, so
  // additions take 1, 2, 3, 4 and then the fresh slot 6.
  EXPECT_EQ(reused, (std::vector<NodeIndex>{file, s1, s2, s3, 6}));
  // Nodes on either side of the freed range keep their ids and text; removal does not compact the
  // slots.
  EXPECT_EQ(*graph.file_node("other.rs"), other);
  EXPECT_EQ(graph.node(tail)->text, "tail");
  EXPECT_EQ(graph.node(other)->text, "other.rs");
}

// Edge ids are reused like node ids. The expected walk from a is the insertion order reversed,
// which places the two parallel edges to b second and last.
TEST(SemanticGraph, EdgeSlotsAreReusedAndWalksMeetNewestFirst) {
  SemanticGraph graph;
  NodeIndex a = graph.add_node(function("a"));
  NodeIndex b = graph.add_node(function("b"));
  NodeIndex c = graph.add_node(function("c"));
  EdgeIndex e0 = graph.add_graph_edge(a, b, EdgeKind::References);
  graph.add_graph_edge(a, c, EdgeKind::Inherits);
  graph.add_graph_edge(a, b, EdgeKind::References);    // parallel edges are kept
  graph.add_graph_edge(a, a, EdgeKind::MutatesState);  // and self edges
  using Out = std::vector<std::pair<NodeIndex, EdgeKind>>;
  EXPECT_EQ(graph.outgoing_edge_targets(a), (Out{{a, EdgeKind::MutatesState},
                                                 {b, EdgeKind::References},
                                                 {c, EdgeKind::Inherits},
                                                 {b, EdgeKind::References}}));
  ASSERT_TRUE(graph.remove_edge(e0));
  // The freed slot goes to an edge with other ends, so an EdgeIndex kept across a removal may come
  // to name a different edge. The count is 4 - 1 + 1 = 4.
  EXPECT_EQ(graph.add_graph_edge(c, a, EdgeKind::Implements), e0);
  EXPECT_EQ(graph.edge_count(), 4u);

  // Each of the four remaining edges touches a: two leave it, one is its self edge and one arrives
  // from c. The self edge is in both directions of a's walk and must still be released once.
  ASSERT_TRUE(graph.remove_node(a));
  EXPECT_EQ(graph.edge_count(), 0u);
  EXPECT_TRUE(graph.outgoing_edge_targets(c).empty());
  // A second removal of the same id reports false and does not free the slot again.
  EXPECT_FALSE(graph.remove_node(a));
}

// This is the cleanup of a file whose node stays: its symbols, its Import node and its own import
// edges go. Edges that others point at the file, and edges of other kinds that it points at files,
// survive.
TEST(SemanticGraph, RemoveFileChildrenKeepsImportedFilesAndIncomingImports) {
  SemanticGraph graph;
  NodeIndex a = graph.get_or_add_file_node("src/a.ts");
  NodeIndex b = graph.get_or_add_file_node("src/b.ts");
  NodeIndex c = graph.get_or_add_file_node("src/c.ts");
  graph.add_graph_edge(a, b, EdgeKind::Imports);
  // The same module appears both as a File and as an Import node. The File must outlive the
  // cleanup because it is a node in its own right, while the Import node goes with a.ts.
  NodeIndex import = graph.add_node(NodeKind::import("./b"));
  graph.add_graph_edge(a, import, EdgeKind::Imports);
  NodeIndex f = graph.add_symbol_node(a, function("f"), GraphSourceSpan{1, 2, 3, 4});
  NodeIndex g = graph.add_symbol_node(c, function("g"), std::nullopt);
  graph.add_graph_edge(g, f, EdgeKind::References);
  graph.add_graph_edge(c, a, EdgeKind::Imports);
  graph.add_graph_edge(a, c, EdgeKind::MutatesState);

  graph.remove_file_children(a);

  EXPECT_TRUE(graph.is_live_node(a));
  EXPECT_TRUE(graph.is_live_node(b));
  EXPECT_FALSE(graph.is_live_node(import));
  EXPECT_FALSE(graph.is_live_node(f));
  EXPECT_FALSE(graph.span(f).has_value());
  EXPECT_TRUE(
      graph.outgoing_edge_targets(g).empty());  // the reference into a's old symbol went too
  using Out = std::vector<std::pair<NodeIndex, EdgeKind>>;
  // The import edge to b.ts is gone although b.ts itself is live; what remains is the MutatesState
  // edge.
  EXPECT_EQ(graph.outgoing_edge_targets(a), (Out{{c, EdgeKind::MutatesState}}));
  // c.ts still imports a.ts because the File node kept its id. Newest first puts that edge ahead
  // of the older Contains edge to g.
  EXPECT_EQ(graph.outgoing_edge_targets(c), (Out{{a, EdgeKind::Imports}, {g, EdgeKind::Contains}}));
}

// A node that reuses a slot never inherits the span of the node that held it before.
TEST(SemanticGraph, ReusedSlotStartsWithoutSpan) {
  SemanticGraph graph;
  NodeIndex file = graph.get_or_add_file_node("a.rs");
  NodeIndex f = graph.add_symbol_node(file, function("f"), GraphSourceSpan{1, 1, 2, 2});
  ASSERT_TRUE(graph.remove_node(f));
  NodeIndex g = graph.add_symbol_node(file, function("g"), std::nullopt);
  // Premise of the check: if g had a different slot, the missing span would prove nothing.
  ASSERT_EQ(g, f);
  EXPECT_FALSE(graph.build_graph_node(g).meta.source_span.has_value());
}

// An unknown path gives false and must not create a File node on the way, so the count stays at 1.
TEST(SemanticGraph, RemovingAMissingFileChangesNothing) {
  SemanticGraph graph;
  graph.get_or_add_file_node("a.rs");
  EXPECT_FALSE(graph.remove_file_from_graph("b.rs"));
  EXPECT_EQ(graph.node_count(), 1u);
}

// The path comes from the node itself if it is a File, otherwise from a File that points at it
// directly. The method belongs to a struct, so its parent is no File and it has no path, although
// its grandparent is one.
TEST(SemanticGraph, NodeFilePathLooksOneStepBack) {
  SemanticGraph graph;
  NodeIndex a = graph.get_or_add_file_node("src/a.rs");
  NodeIndex b = graph.get_or_add_file_node("src/b.rs");
  // Gives a.rs an incoming edge from another File; it must still answer with its own path and not
  // with the importer's.
  graph.add_graph_edge(b, a, EdgeKind::Imports);
  NodeIndex s = graph.add_symbol_node(a, NodeKind::named(NodeKindTag::Struct, "S"), std::nullopt);
  NodeIndex inner = graph.add_symbol_node(s, function("method"), std::nullopt);
  EXPECT_EQ(graph.node_file_path(a), "src/a.rs");
  EXPECT_EQ(graph.node_file_path(s), "src/a.rs");
  EXPECT_EQ(graph.node_file_path(inner), std::nullopt);
  EXPECT_EQ(graph.imported_file_paths(b), (PathSet{"src/a.rs"}));
}

// One node and the record expected from it. An empty symbol_name means the record has none, and
// the search text then ends with the path.
struct RecordCase {
  NodeKind kind;
  std::string title;
  std::optional<std::string> symbol_name;
  std::string search_text;
};

// The search text is title, kind label, file path and symbol name, joined by spaces and lowercased
// in ASCII only, which is why É stays a capital. An endpoint takes its handler as symbol name:
// "GET /users -> list_users" ends in list_users, while "POST /items" has no handler and ends at
// the path.
TEST(SemanticGraph, BuildGraphNodeTitlesAndSearchText) {
  const std::vector<RecordCase> cases = {
      {NodeKind::file("src/Routes.rs"), "src/Routes.rs", std::nullopt,
       "src/routes.rs file src/routes.rs"},
      {NodeKind::api_endpoint("GET", "/users", "list_users"), "GET /users -> list_users",
       "list_users", "get /users -> list_users api endpoint src/routes.rs list_users"},
      {NodeKind::api_endpoint(std::nullopt, "/items", std::nullopt), "/items", std::nullopt,
       "/items api endpoint src/routes.rs"},
      {NodeKind::api_endpoint("POST", "/items", std::nullopt), "POST /items", std::nullopt,
       "post /items api endpoint src/routes.rs"},
      {NodeKind::import("./Ab"), "./Ab", "./Ab", "./ab import src/routes.rs ./ab"},
      {NodeKind::named(NodeKindTag::UiComponent, "ÉtatView"), "ÉtatView", "ÉtatView",
       "Étatview ui component src/routes.rs Étatview"},
  };
  for (const RecordCase& c : cases) {
    SemanticGraph graph;
    NodeIndex file = graph.get_or_add_file_node("src/Routes.rs");
    // Each kind is attached differently: a File is the node already made, an Import is added
    // loose, and other kinds are added as symbols of the file.
    NodeIndex node = c.kind.tag == NodeKindTag::File ? file
                     : c.kind.tag == NodeKindTag::Import
                         ? graph.add_node(c.kind)
                         : graph.add_symbol_node(file, c.kind, GraphSourceSpan{1, 2, 3, 4});
    // The edge is what ties the Import node to the file, and so gives its record the path expected
    // below.
    if (c.kind.tag == NodeKindTag::Import) graph.add_graph_edge(file, node, EdgeKind::Imports);
    GraphNode record = graph.build_graph_node(node);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(record.id, node);
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(record.meta.title, c.title);
    EXPECT_EQ(record.meta.symbol_name, c.symbol_name);
    EXPECT_EQ(record.meta.search_text, c.search_text);
    EXPECT_EQ(record.meta.file_path, "src/Routes.rs");
  }
}

// Slots are a 0, x 1, b 2, y 3. Removing a.rs vacates the first two, and the snapshot skips them
// without renumbering b and y. The reference from y to x goes with its target, so one Contains
// edge is left.
TEST(SemanticGraph, SnapshotListsLiveNodesAndEdgesInSlotOrder) {
  SemanticGraph graph;
  NodeIndex a = graph.get_or_add_file_node("a.rs");
  NodeIndex x = graph.add_symbol_node(a, function("x"), GraphSourceSpan{0, 0, 1, 0});
  NodeIndex b = graph.get_or_add_file_node("b.rs");
  NodeIndex y = graph.add_symbol_node(b, function("y"), std::nullopt);
  graph.add_graph_edge(y, x, EdgeKind::References);
  graph.remove_file_from_graph("a.rs");

  GraphSnapshot snapshot = graph.snapshot_graph();
  ASSERT_EQ(snapshot.nodes.size(), 2u);
  EXPECT_EQ(snapshot.nodes[0].id, b);
  EXPECT_EQ(snapshot.nodes[1].id, y);
  EXPECT_EQ(snapshot.edges, (std::vector<GraphEdge>{{b, y, EdgeKind::Contains}}));
  EXPECT_FALSE(graph.span(x).has_value());
}

// A graph large enough for the snapshot to build its records on several threads, with vacant
// slots, imports and endpoints: every record equals the one build_graph_node makes alone, and the
// records of one file share its path's text.
TEST(SemanticGraph, LargeSnapshotEqualsNodeByNodeRecords) {
  SemanticGraph graph;
  for (int f = 0; f < 1500; ++f) {
    // The removal loop below rebuilds this path from f, so both expressions must stay in step.
    NodeIndex file = graph.get_or_add_file_node("src/Folder" + std::to_string(f % 7) + "/File" +
                                                std::to_string(f) + ".ts");
    for (int s = 0; s < 5; ++s) {
      graph.add_symbol_node(file, function("Symbol" + std::to_string(s)),
                            GraphSourceSpan{uint32_t(s), 0, uint32_t(s), 4});
    }
    NodeIndex import = graph.add_node(NodeKind::import("./File" + std::to_string(f + 1)));
    graph.add_graph_edge(file, import, EdgeKind::Imports);
    graph.add_symbol_node(file, NodeKind::api_endpoint("GET", "/r" + std::to_string(f), "h"),
                          std::nullopt);
  }
  // Removes 150 files spread over the graph, so vacant runs lie between live ones. Nothing is
  // added afterwards, so they stay vacant.
  for (int f = 0; f < 1500; f += 10) {
    graph.remove_file_from_graph("src/Folder" + std::to_string(f % 7) + "/File" +
                                 std::to_string(f) + ".ts");
  }
  // Each file brings 8 nodes: itself, five symbols, an import and an endpoint. At least 12000 -
  // 150 * 8 = 10800 remain, which keeps the graph large if these numbers change.
  ASSERT_GT(graph.node_count(), 10000u);

  GraphSnapshot snapshot = graph.snapshot_graph();
  ASSERT_EQ(snapshot.nodes.size(), graph.node_count());
  NodeIndex previous = 0;
  for (const GraphNode& node : snapshot.nodes) {
    ASSERT_TRUE(node == graph.build_graph_node(node.id)) << node.id;
    // Ids must rise strictly, so records made by different threads are neither swapped nor
    // repeated. The first record is exempt, as it has no predecessor.
    EXPECT_TRUE(&node == &snapshot.nodes.front() || node.id > previous);
    previous = node.id;
  }
  // File0 was removed, so the first live record is File1's node and the next is its first symbol.
  const GraphNode& file = snapshot.nodes[0];
  const GraphNode& symbol = snapshot.nodes[1];
  ASSERT_EQ(file.kind.tag, NodeKindTag::File);
  // Compares addresses and not text: equal but separate copies of the path would fail. The File's
  // title must share the same characters too.
  EXPECT_EQ(symbol.meta.file_path->data(), file.meta.file_path->data());
  EXPECT_EQ(file.meta.title.data(), file.meta.file_path->data());
}

// The name lookups must separate kinds that share a name, return ids in ascending order and forget
// the nodes of a removed file.
TEST(SemanticGraph, IndexedLookupsFollowRemovalsAndStayAscending) {
  SemanticGraph graph;
  NodeIndex a = graph.get_or_add_file_node("a.ts");
  NodeIndex b = graph.get_or_add_file_node("b.ts");
  NodeIndex fa = graph.add_symbol_node(a, function("load"), std::nullopt);
  NodeIndex fb = graph.add_symbol_node(b, function("load"), std::nullopt);
  NodeIndex model =
      graph.add_symbol_node(b, NodeKind::named(NodeKindTag::DbModel, "users"), std::nullopt);
  graph.add_symbol_node(b, NodeKind::named(NodeKindTag::Class, "users"), std::nullopt);
  NodeIndex get =
      graph.add_symbol_node(b, NodeKind::api_endpoint("GET", "/users", std::nullopt), std::nullopt);
  NodeIndex bare = graph.add_symbol_node(
      a, NodeKind::api_endpoint(std::nullopt, "/users", std::nullopt), std::nullopt);
  // A method of one blank is kept as it is: blank, separator and path give a key with two leading
  // spaces, distinct from the key of the endpoint without a method.
  NodeIndex blank =
      graph.add_symbol_node(a, NodeKind::api_endpoint(" ", "/users", std::nullopt), std::nullopt);

  EXPECT_EQ(graph.find_function_nodes_by_name("load"), (std::vector<NodeIndex>{fa, fb}));
  EXPECT_EQ(graph.find_function_nodes_in_files("load", {"b.ts"}), (std::vector<NodeIndex>{fb}));
  // An empty set of files means no file, not an unrestricted search.
  EXPECT_TRUE(graph.find_function_nodes_in_files("load", {}).empty());
  EXPECT_EQ(graph.find_db_model_nodes_by_name("users"), (std::vector<NodeIndex>{model}));
  EXPECT_EQ(graph.find_endpoint_nodes_by_key("GET /users"), (std::vector<NodeIndex>{get}));
  EXPECT_EQ(graph.find_endpoint_nodes_by_key("/users"), (std::vector<NodeIndex>{bare}));
  EXPECT_EQ(graph.find_endpoint_nodes_by_key("  /users"), (std::vector<NodeIndex>{blank}));
  EXPECT_TRUE(graph.find_endpoint_nodes_by_key("get /users").empty());
  EXPECT_EQ(graph.find_endpoint_nodes_in_file("GET /users", "b.ts"), (std::vector<NodeIndex>{get}));
  EXPECT_TRUE(graph.find_endpoint_nodes_in_file("GET /users", "a.ts").empty());
  EXPECT_TRUE(endpoint_key_matches(graph, get, "GET /users"));
  EXPECT_FALSE(endpoint_key_matches(graph, get, "/users"));
  EXPECT_TRUE(function_in_files(graph, fa, "load", {"a.ts"}));
  // The name and the file are right, but fa is a Function and not a UiComponent.
  EXPECT_FALSE(component_in_files(graph, fa, "load", {"a.ts"}));

  // Removes one of the two load functions, the model and the GET endpoint, so each index has to
  // lose its entry while fa stays.
  graph.remove_file_from_graph("b.ts");
  EXPECT_EQ(graph.find_function_nodes_by_name("load"), (std::vector<NodeIndex>{fa}));
  EXPECT_TRUE(graph.find_db_model_nodes_by_name("users").empty());
  EXPECT_TRUE(graph.find_endpoint_nodes_by_key("GET /users").empty());
}

// Random changes inside a journal, slots reused for nodes of the same weight or another, files
// removed and added again, owners and spans changed: the journal's delta is the difference of the
// whole graph's snapshots before and after.
TEST(SemanticGraph, JournalGivesTheDifferenceOfTheSnapshots) {
  const char* const paths[] = {"a.ts", "b.ts", "lib/c.ts"};
  const char* const names[] = {"f", "g", "h"};
  // Neither side's list order is part of the comparison, so both deltas are sorted first. Edges
  // with the same ends and kind tie, but they are equal and their order cannot matter.
  auto sorted = [](GraphDelta delta) {
    auto by_ends = [](const GraphEdge& a, const GraphEdge& b) {
      return std::tie(a.from, a.to, a.kind) < std::tie(b.from, b.to, b.kind);
    };
    std::sort(delta.removed_node_ids.begin(), delta.removed_node_ids.end());
    std::sort(delta.removed_edges.begin(), delta.removed_edges.end(), by_ends);
    std::sort(delta.added_edges.begin(), delta.added_edges.end(), by_ends);
    std::sort(delta.upserted_nodes.begin(), delta.upserted_nodes.end(),
              [](const GraphNode& a, const GraphNode& b) { return a.id < b.id; });
    return delta;
  };
  // The seed fixes the run, and the trace names it, so a failing sequence can be repeated alone.
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap around; callers check for an empty
    // list or zero slots first.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    auto span_of = [](size_t line) {
      return std::optional<GraphSourceSpan>(GraphSourceSpan{uint32_t(line), 0, uint32_t(line), 4});
    };
    SemanticGraph graph;
    auto live_nodes = [&] {
      std::vector<NodeIndex> live;
      for (NodeIndex i = 0; i < graph.node_slot_count(); ++i)
        if (graph.is_live_node(i)) live.push_back(i);
      return live;
    };
    auto step = [&] {
      // Taken afresh at each step, because the step before may have removed or added nodes.
      const std::vector<NodeIndex> live = live_nodes();
      switch (pick(7)) {
        case 0:
          graph.get_or_add_file_node(paths[pick(3)]);
          break;
        case 1:
          // One in three of these turns removes a file, so files live long enough to gather
          // symbols and edges.
          if (pick(3) == 0) graph.remove_file_from_graph(paths[pick(3)]);
          break;
        case 2:
          if (auto file = graph.file_node(paths[pick(3)])) {
            graph.add_symbol_node(*file, function(names[pick(3)]), span_of(pick(2)));
          }
          break;
        case 3:
          // Files leave through remove_file_from_graph.
          if (!live.empty()) {
            const NodeIndex node = live[pick(live.size())];
            if (graph.node(node)->tag != NodeKindTag::File) graph.remove_node(node);
          }
          break;
        case 4:
          if (!live.empty()) {
            // Any live node may be hit, Files included. One time in four the span is cleared
            // instead of set.
            graph.set_span(live[pick(live.size())], pick(4) == 0 ? std::nullopt : span_of(pick(2)));
          }
          break;
        case 5:
          if (!live.empty()) {
            // Both ends may be the same node or already joined, giving self and parallel edges. A
            // random Contains edge can also give a node another owner, which may change the path
            // in its record without touching the node itself.
            graph.add_graph_edge(live[pick(live.size())], live[pick(live.size())],
                                 pick(2) == 0 ? EdgeKind::Contains : EdgeKind::References);
          }
          break;
        // Takes the remaining value, 6. The pick covers vacant slots too, so the result is
        // ignored. Cutting a Contains edge can leave a symbol without an owner.
        default:
          if (graph.edge_slot_count() > 0)
            graph.remove_edge(EdgeIndex(pick(graph.edge_slot_count())));
          break;
      }
    };
    // Builds a starting graph outside the journal, so the recorded changes also meet older nodes
    // and edges.
    for (int i = 0; i < 12; ++i) step();
    // No change may come between this snapshot and begin_journal, or the snapshot difference would
    // hold something the journal never saw.
    const GraphSnapshot before = graph.snapshot_graph();
    graph.begin_journal();
    for (int i = 0; i < 16; ++i) step();
    GraphDelta journal = graph.end_journal();
    // A node removed and then added again with the same record must cancel out, since two
    // snapshots cannot show what happened between them.
    ASSERT_EQ(sorted(journal), sorted(diff_graph_snapshots(before, graph.snapshot_graph())));
  }
}

}  // namespace
}  // namespace vy
