// The selection record's relation rows and the propagation paths with their instruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/components/arch_map/map_fixtures.h"
#include "app/components/arch_map/map_texts.h"
#include "app/components/arch_map/propagation_paths.h"
#include "app/components/arch_map/selection_record.h"

namespace vy::app {
namespace {

using testing::GraphBuilder;

// Puts the whole snapshot in scope, so the only ends out of scope in these tests are ids that no
// node was given, such as 99 or 900.
ScopedGraph scoped(const GraphSnapshot& s) {
  return {s.nodes, s.edges};
}

// Keeps the row order, so a single comparison of the result checks both the sorting and the number
// of rows.
std::vector<std::string> titles(const std::vector<RelationRow>& rows) {
  std::vector<std::string> out;
  for (const RelationRow& r : rows) out.push_back(r.title);
  return out;
}

// Byte order puts capitals first: 'Z' (0x5A) sorts before 'a' (0x61), so "Zeta" comes ahead of
// "alph". A title that is a prefix of another comes before it, as "alph" does before "alpha".
TEST(SelectionRecord, SortsRowsByTitleBytesAndKeepsEdgeOrderForEqualTitles) {
  GraphBuilder g;
  std::uint32_t target = g.function("target", "t.ts");
  // The titles are added unsorted and "beta" comes twice, so neither plain insertion order nor
  // dropping equal titles would pass.
  for (std::string title : {"beta", "Zeta", "alpha", "Alpha", "alph", "gamma", "delta", "eps",
                            "beta", "Beta", "omega", "mu"}) {
    std::uint32_t from = g.function(title, "s.ts");
    g.edge(from, target, EdgeKind::References);
  }
  auto record = collect_selection_record(scoped(g.snapshot), target);
  ASSERT_TRUE(record);
  EXPECT_EQ(titles(record->incoming),
            (std::vector<std::string>{"Alpha", "Beta", "Zeta", "alph", "alpha", "beta", "beta",
                                      "delta", "eps", "gamma", "mu", "omega"}));
  // The two "beta" rows stay in edge order.
  EXPECT_LT(record->incoming[5].node_id, record->incoming[6].node_id);
  EXPECT_TRUE(record->outgoing.empty());
  EXPECT_EQ(record->node.meta.title, "target");
}

// Rows stand for edges, not for neighbours. The self edge gives one row in each direction, and the
// two edges to B give two rows.
TEST(SelectionRecord, SelfEdgesAndParallelEdgesGiveOneRowEach) {
  GraphBuilder g;
  std::uint32_t a = g.function("a", "a.ts");
  std::uint32_t b = g.symbol(NodeKindTag::Class, "B", std::nullopt);
  g.edge(a, a, EdgeKind::References);
  g.edge(a, b, EdgeKind::Instantiates);
  g.edge(a, b, EdgeKind::References);
  g.edge(a, 99, EdgeKind::Imports);  // the other end is not scoped: no row
  auto record = collect_selection_record(scoped(g.snapshot), a);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->incoming.size(), 1u);
  EXPECT_EQ(record->incoming[0].node_id, a);
  ASSERT_EQ(record->outgoing.size(), 3u);
  // Four edges leave a, but the one to 99 gives no row. 'B' (0x42) sorts before 'a' (0x61), so the
  // self edge comes last although it was added first; the two B rows tie on title and keep their
  // edge order.
  EXPECT_EQ(record->outgoing[0],
            (RelationRow{"B", "Class", std::nullopt, b, EdgeKind::Instantiates}));
  EXPECT_EQ(record->outgoing[1].edge_kind, EdgeKind::References);
  EXPECT_EQ(record->outgoing[2].title, "a");
  // With nothing selected, or an id that has no node, there is no record at all rather than one
  // with empty rows.
  EXPECT_FALSE(collect_selection_record(scoped(g.snapshot), std::nullopt));
  EXPECT_FALSE(collect_selection_record(scoped(g.snapshot), 1234u));
}

// The flag selects the language: true gives Russian, false English.
TEST(EdgeKindLabel, HasBothLanguages) {
  EXPECT_EQ(edge_kind_label(EdgeKind::MutatesState, false), "Mutates state");
  EXPECT_EQ(edge_kind_label(EdgeKind::MutatesState, true), "Меняет состояние");
  EXPECT_EQ(edge_kind_label(EdgeKind::Instantiates, true), "Создаёт");
  EXPECT_EQ(edge_kind_label(EdgeKind::Implements, false), "Implements");
}

// A chain selected - n1 - … - n(hops-1) - db.
GraphSnapshot chain(int hops) {
  GraphBuilder g;
  // The start is added first, so callers find it at nodes[0].
  std::uint32_t previous = g.function("start", "a.ts");
  // Adds hops - 1 links, and the edge to the table below makes the last one: chain(6) has start,
  // n1 to n5 and users, which is 7 nodes and 6 edges.
  for (int i = 1; i < hops; ++i) {
    std::uint32_t next = g.function("n" + std::to_string(i), "a.ts");
    // Odd links point away from the start and even ones back to it: start to n1, then n2 to n1. A
    // search that followed edges only forwards would stop at n1.
    g.edge(i % 2 ? previous : next, i % 2 ? next : previous, EdgeKind::References);
    previous = next;
  }
  std::uint32_t db = g.symbol(NodeKindTag::DbModel, "users", "schema.sql");
  g.edge(db, previous, EdgeKind::MutatesState);
  return g.snapshot;
}

// The limit counts edges, not nodes. The function nodes on the way give no paths of their own;
// only the table at the end does.
TEST(PropagationPaths, FindsSixHopsButNotSeven) {
  GraphSnapshot six = chain(6);
  auto paths = find_propagation_paths(scoped(six), six.nodes[0]);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].layer, 1);
  EXPECT_EQ(paths[0].steps.size(), 7u);
  EXPECT_EQ(paths[0].edge_kinds.size(), 6u);
  EXPECT_EQ(paths[0].steps.front().title, "start");
  EXPECT_EQ(paths[0].steps.back().title, "users");
  EXPECT_EQ(paths[0].edge_kinds.back(), EdgeKind::MutatesState);

  GraphSnapshot seven = chain(7);
  EXPECT_TRUE(find_propagation_paths(scoped(seven), seven.nodes[0]).empty());
}

// Paths come in layer order (1 data, 2 API, 3 UI), not by distance: the table is two hops away yet
// is listed before the one-hop endpoint. Each layer gives one path, so Second, also one hop from
// load, gets none.
TEST(PropagationPaths, TiesGoToTheEdgeThatComesFirstAndTheOwnLayerIsNoTarget) {
  GraphBuilder g;
  std::uint32_t fn = g.function("load", "a.ts");
  std::uint32_t second_ui = g.symbol(NodeKindTag::UiComponent, "Second", "b.tsx");
  std::uint32_t first_ui = g.symbol(NodeKindTag::UiComponent, "First", "c.tsx");
  std::uint32_t api = g.symbol(NodeKindTag::ApiEndpoint, "GET /users", "app.ts");
  std::uint32_t table = g.symbol(NodeKindTag::DbModel, "users", "schema.sql");
  g.edge(first_ui, fn, EdgeKind::Imports);  // reaches First first, though it points inwards
  g.edge(fn, second_ui, EdgeKind::References);
  g.edge(fn, fn, EdgeKind::References);  // a self edge changes nothing
  g.edge(fn, api, EdgeKind::References);
  g.edge(api, table, EdgeKind::References);
  auto paths = find_propagation_paths(scoped(g.snapshot), g.snapshot.nodes[fn]);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0].layer, 1);
  // The endpoint is a target itself and still a step on the way to the table.
  EXPECT_EQ(paths[0].steps,
            (std::vector<PathStep>{{"load", fn}, {"GET /users", api}, {"users", table}}));
  EXPECT_EQ(paths[0].edge_kinds, (std::vector{EdgeKind::References, EdgeKind::References}));
  EXPECT_EQ(paths[1].layer, 2);
  EXPECT_EQ(paths[2].layer, 3);
  EXPECT_EQ(paths[2].steps.back().node_id, first_ui);
  EXPECT_EQ(paths[2].edge_kinds, (std::vector{EdgeKind::Imports}));

  // From the UI component: data and API only; the other component is never a target.
  auto from_ui = find_propagation_paths(scoped(g.snapshot), g.snapshot.nodes[first_ui]);
  // Second is only two hops away through load, nearer than the table at three, but it shares the
  // start's layer.
  ASSERT_EQ(from_ui.size(), 2u);
  EXPECT_EQ(from_ui[0].layer, 1);
  EXPECT_EQ(from_ui[1].layer, 2);
  // Shared first steps.
  EXPECT_EQ(from_ui[0].steps[1].node_id, fn);
  EXPECT_EQ(from_ui[1].steps[1].node_id, fn);

  GraphBuilder lonely;
  lonely.function("alone", "a.ts");
  EXPECT_TRUE(find_propagation_paths(scoped(lonely.snapshot), lonely.snapshot.nodes[0]).empty());
}

// The ghost is the only way to the table, so the data layer gets no path, while the endpoint's
// path is unaffected.
TEST(PropagationPaths, AChainThroughAnUnscopedNodeIsDroppedWhole) {
  GraphBuilder g;
  std::uint32_t fn = g.function("f", "a.ts");
  std::uint32_t table = g.symbol(NodeKindTag::DbModel, "users", "schema.sql");
  std::uint32_t api = g.symbol(NodeKindTag::ApiEndpoint, "GET /x", "app.ts");
  const std::uint32_t ghost = 900;  // an edge end with no scoped node
  g.edge(fn, ghost, EdgeKind::Imports);
  g.edge(ghost, table, EdgeKind::References);
  g.edge(fn, api, EdgeKind::References);
  auto paths = find_propagation_paths(scoped(g.snapshot), g.snapshot.nodes[fn]);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].layer, 2);
  // Leaving out just the ghost step would give two steps for two edges and break this count.
  for (const PropagationPath& p : paths) EXPECT_EQ(p.steps.size(), p.edge_kinds.size() + 1);
}

TEST(PropagationInstruction, NamesTheLayersInPathOrderInBothLanguages) {
  // The steps and edge kinds stay empty because the text needs only the title and each path's
  // layer.
  std::vector<PropagationPath> paths = {PropagationPath{{}, {}, 1}, PropagationPath{{}, {}, 2},
                                        PropagationPath{{}, {}, 3}};
  EXPECT_EQ(build_propagation_instruction("load", paths, false),
            "Propagate changes from \"load\" across affected layers: data, API, UI. Inspect every "
            "dependent node shown in the propagation paths and update the implementations so they "
            "remain consistent.");
  // Skipping the first path removes the data layer from the list. The braces in the title must
  // come through unchanged, not be read as a placeholder.
  EXPECT_EQ(build_propagation_instruction("load {x}", std::span(paths).subspan(1), true),
            "Распространи изменения от узла \"load {x}\" на затронутые слои: API, UI. Проверь все "
            "зависимые узлы из цепочек влияния и обнови их реализации так, чтобы поведение "
            "оставалось согласованным.");
  EXPECT_EQ(instruction_layer_name(1, true), "БД");
  EXPECT_EQ(instruction_layer_name(3, true), "UI");
  // A number outside the known layers gives a dash.
  EXPECT_EQ(instruction_layer_name(9, false), "-");
}

TEST(MapTexts, EveryRowHasBothLanguages) {
  for (const MapTextRow& row : map_text_table()) {
    EXPECT_FALSE(row.english.empty());
    EXPECT_FALSE(row.russian.empty());
  }
  // The label is the minus sign U+2212, not the ASCII hyphen.
  EXPECT_EQ(map_text(MapText::ZoomOut, false), "\u2212");
  // The numbers fill the text in order, nodes then links. The first sentence with its trailing
  // space is exactly 50 characters, so the wording after it is not checked here.
  EXPECT_EQ(map_text(MapText::SafeModeBody, false, 1300, 2500).substr(0, 50),
            "This snapshot contains 1300 nodes and 2500 links. ");
}

}  // namespace
}  // namespace vy::app
