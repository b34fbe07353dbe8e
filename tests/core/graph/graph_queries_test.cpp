/*
 * These tests build small graphs by hand and check the queries that run over them.
 * diff_graph_snapshots turns an old and a new snapshot into a delta, file_nodes_snapshot cuts out
 * the part of the graph around one file, and collect_import_closure lists candidate files with
 * imports ahead of their importers. The last test covers two yes-or-no questions asked of a
 * ParsedFile, without any graph.
 */
#include "core/graph/graph_queries.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace vy {
namespace {

NodeKind function(std::string name) {
  return NodeKind::named(NodeKindTag::Function, std::move(name));
}

TEST(GraphDiff, EmptyNewSnapshotRemovesEverything) {
  SemanticGraph graph;
  NodeIndex a = graph.get_or_add_file_node("a.rs");
  NodeIndex f = graph.add_symbol_node(a, function("f"), std::nullopt);
  // The old snapshot comes first and the new one second. The Contains edge is reported as removed
  // in its own right, although both of its nodes go too.
  GraphDelta delta = diff_graph_snapshots(graph.snapshot_graph(), {});
  EXPECT_EQ(delta.removed_node_ids, (std::vector<NodeIndex>{a, f}));
  EXPECT_EQ(delta.removed_edges, (std::vector<GraphEdge>{{a, f, EdgeKind::Contains}}));
  EXPECT_TRUE(delta.upserted_nodes.empty());
  EXPECT_TRUE(delta.added_edges.empty());
  EXPECT_EQ(diff_graph_snapshots({}, {}), GraphDelta{});
}

TEST(GraphDiff, MovedFunctionIsUpsertedUnderItsOldId) {
  SemanticGraph graph;
  NodeIndex a = graph.get_or_add_file_node("a.rs");
  NodeIndex f = graph.add_symbol_node(a, function("f"), GraphSourceSpan{1, 0, 2, 1});
  // The snapshot is a copy taken before the graph changes, so it keeps the old span for the
  // comparison.
  GraphSnapshot before = *file_nodes_snapshot(graph, "a.rs");
  graph.remove_file_children(a);
  NodeIndex again = graph.add_symbol_node(a, function("f"), GraphSourceSpan{2, 0, 3, 1});
  // The rest of the test depends on the freed id being handed out again. The diff matches nodes by
  // id, so the same id with a new span is an upsert, not a removal and an addition, and the
  // Contains edge compares equal on both sides.
  ASSERT_EQ(again, f);
  GraphSnapshot after = *file_nodes_snapshot(graph, "a.rs");
  GraphDelta delta = diff_graph_snapshots(before, after);
  EXPECT_TRUE(delta.removed_node_ids.empty());
  ASSERT_EQ(delta.upserted_nodes.size(), 1u);
  EXPECT_EQ(delta.upserted_nodes[0].id, f);
  EXPECT_EQ(delta.upserted_nodes[0].meta.source_span, (GraphSourceSpan{2, 0, 3, 1}));
  EXPECT_TRUE(delta.removed_edges.empty());
  EXPECT_TRUE(delta.added_edges.empty());
}

TEST(GraphDiff, ParallelEdgesCountOnce) {
  // The old side holds 1 to 2 twice and the new side once. Losing the duplicate is no removal,
  // while 2 to 1 is a different edge because direction counts.
  GraphSnapshot old_snapshot{{}, {{1, 2, EdgeKind::References}, {1, 2, EdgeKind::References}}};
  GraphSnapshot new_snapshot{{}, {{1, 2, EdgeKind::References}, {2, 1, EdgeKind::References}}};
  GraphDelta delta = diff_graph_snapshots(old_snapshot, new_snapshot);
  EXPECT_TRUE(delta.removed_edges.empty());
  EXPECT_EQ(delta.added_edges, (std::vector<GraphEdge>{{2, 1, EdgeKind::References}}));
}

TEST(FileSubgraph, FollowsContainsAndImportsAndListsIncomingImports) {
  SemanticGraph graph;
  NodeIndex a = graph.get_or_add_file_node("a.ts");
  NodeIndex b = graph.get_or_add_file_node("b.ts");
  NodeIndex c = graph.get_or_add_file_node("c.ts");
  graph.add_graph_edge(a, b, EdgeKind::Imports);
  NodeIndex fb = graph.add_symbol_node(b, function("fb"), std::nullopt);
  NodeIndex fa = graph.add_symbol_node(a, function("fa"), std::nullopt);
  graph.add_graph_edge(fa, fb, EdgeKind::References);
  // c.ts imports the file asked for, so this edge is listed although c itself is not among the
  // nodes. A reader of the snapshot must therefore accept an edge whose source node is absent.
  graph.add_graph_edge(c, a, EdgeKind::Imports);
  NodeIndex fc = graph.add_symbol_node(c, function("fc"), std::nullopt);
  graph.add_graph_edge(fa, fc, EdgeKind::References);  // target outside the walk: left out

  GraphSnapshot snapshot = *file_nodes_snapshot(graph, "a.ts");
  std::vector<NodeIndex> ids;
  for (const auto& n : snapshot.nodes) ids.push_back(n.id);
  std::sort(ids.begin(), ids.end());
  // Ids grow in order of creation and fb was added before fa, which is why fb stands first in the
  // sorted list.
  EXPECT_EQ(ids, (std::vector<NodeIndex>{a, b, fb, fa}));
  auto edges = snapshot.edges;
  // Edges are sorted by source, target and kind before comparing, so the test does not depend on
  // the order in which the walk finds them.
  auto key = [](const GraphEdge& e) { return std::tuple(e.from, e.to, static_cast<int>(e.kind)); };
  std::sort(edges.begin(), edges.end(), [&](auto& x, auto& y) { return key(x) < key(y); });
  EXPECT_EQ(edges, (std::vector<GraphEdge>{{a, b, EdgeKind::Imports},
                                           {a, fa, EdgeKind::Contains},
                                           {b, fb, EdgeKind::Contains},
                                           {c, a, EdgeKind::Imports},
                                           {fa, fb, EdgeKind::References}}));
  // An unknown path gives no snapshot at all, which a caller can tell apart from an empty one.
  EXPECT_FALSE(file_nodes_snapshot(graph, "missing.ts").has_value());
}

// The starts are walked in the order given, and all of them share one visited set and one output
// list.
struct ClosureCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> imports;  // importer, imported
  std::vector<std::string> candidates;
  std::vector<std::string> starts;
  std::vector<std::string> expected;
};

TEST(ImportClosure, OrdersEveryCandidateAfterWhatItImports) {
  // In the diamond, a reaches b and b reaches c, so c is written first and is not repeated when a
  // reaches it again. In the second case b is no candidate, so the walk stops there and c is
  // missed although it is one. In the cycle, b finds a already visited, so b is written before a.
  // Byte order puts the capital "B" ahead of "m" and "z".
  const std::vector<ClosureCase> cases = {
      {"diamond", {{"a", "b"}, {"a", "c"}, {"b", "c"}}, {"a", "b", "c"}, {"a"}, {"c", "b", "a"}},
      {"non-candidate stops the walk", {{"a", "b"}, {"b", "c"}}, {"a", "c"}, {"a"}, {"a"}},
      {"shared visited set across starts",
       {{"a", "c"}, {"b", "c"}},
       {"a", "b", "c"},
       {"b", "a"},
       {"c", "b", "a"}},
      {"cycle ends", {{"a", "b"}, {"b", "a"}}, {"a", "b"}, {"a"}, {"b", "a"}},
      {"imports in byte order",
       {{"a", "z"}, {"a", "B"}, {"a", "m"}},
       {"a", "z", "B", "m"},
       {"a"},
       {"B", "m", "z", "a"}},
      {"no candidates", {{"a", "b"}}, {}, {"a"}, {}},
  };
  for (const ClosureCase& c : cases) {
    SCOPED_TRACE(c.name);
    SemanticGraph graph;
    for (const auto& [from, to] : c.imports) {
      graph.add_graph_edge(graph.get_or_add_file_node(from), graph.get_or_add_file_node(to),
                           EdgeKind::Imports);
    }
    std::map<std::string, std::string> candidates;
    // The output receives the mapped values, not the keys. Mapping each path to itself lets the
    // result be read as paths.
    for (const auto& path : c.candidates) candidates[path] = path;
    std::unordered_set<std::string> visited;
    std::vector<std::string> output;
    for (const auto& start : c.starts)
      collect_import_closure(start, graph, candidates, visited, output);
    EXPECT_EQ(output, c.expected);
    // A start is marked visited even if it is no candidate, as in the last case, where the output
    // stays empty.
    for (const auto& start : c.starts) EXPECT_TRUE(visited.contains(start));
  }
}

// f0 imports f1 and so on up to f19999, so a walk that called itself for each import would nest
// 20,000 deep. The end of the chain imports nothing and is written first, and f0 comes last.
TEST(ImportClosure, LongChainsDoNotExhaustTheStack) {
  SemanticGraph graph;
  std::map<std::string, int> candidates;
  constexpr int kFiles = 20000;
  for (int i = 0; i < kFiles; ++i) {
    candidates["f" + std::to_string(i)] = i;
    if (i + 1 < kFiles) {
      graph.add_graph_edge(graph.get_or_add_file_node("f" + std::to_string(i)),
                           graph.get_or_add_file_node("f" + std::to_string(i + 1)),
                           EdgeKind::Imports);
    }
  }
  std::unordered_set<std::string> visited;
  std::vector<int> output;
  collect_import_closure("f0", graph, candidates, visited, output);
  ASSERT_EQ(output.size(), static_cast<size_t>(kFiles));
  EXPECT_EQ(output.front(), kFiles - 1);
  EXPECT_EQ(output.back(), 0);
}

TEST(ParsePredicates, ImportsReferencesEndpointsAndModels) {
  ParsedFile empty;
  EXPECT_FALSE(has_imports_or_references(empty));
  EXPECT_FALSE(declares_endpoint_or_model(empty));

  ParsedFile ui_reference;
  // Neither of the first two relations counts: one is a reference but leads to a UiComponent, the
  // other leads to a function but is an Inherits edge. The reference to a Type added afterwards
  // turns the answer to true.
  ui_reference.relations.push_back(
      {"a", SymbolCategory::Function, "App", SymbolCategory::UiComponent, EdgeKind::References});
  ui_reference.relations.push_back(
      {"a", SymbolCategory::Function, "b", SymbolCategory::Function, EdgeKind::Inherits});
  EXPECT_FALSE(has_imports_or_references(ui_reference));
  ui_reference.relations.push_back(
      {"a", SymbolCategory::Function, "users", SymbolCategory::Type, EdgeKind::References});
  EXPECT_TRUE(has_imports_or_references(ui_reference));

  ParsedFile imports;
  // A single import is enough, even with no relations.
  imports.imports = {"react"};
  EXPECT_TRUE(has_imports_or_references(imports));

  ParsedFile model;
  // The symbol's category is only Type; what marks it as a model is the DbModel tag in its node
  // kind.
  model.symbols.push_back(
      {"users", SymbolCategory::Type, NodeKind::named(NodeKindTag::DbModel, "users"), {}});
  EXPECT_TRUE(declares_endpoint_or_model(model));
}

}  // namespace
}  // namespace vy
