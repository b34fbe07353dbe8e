// Lane counts, card sizes, the board extent, the fit scale and card places, connectors, the
// file-level edges and the File lookup by path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/map_fixtures.h"

namespace vy::app {
namespace {

using testing::GraphBuilder;

// The type name stays "Function" whatever kind_code is given, so a test that wants a File card
// passes code 0. The default title "abc" is short enough to give the narrowest card, 128 at zoom
// 1.
PhysicsNode layout_node(std::uint32_t id, float x, float y, std::string title = "abc",
                        std::uint8_t kind_code = 1) {
  return PhysicsNode{std::move(title), "Function", x, y, id, kind_code};
}

TEST(CountLanes, CountsEveryScopedNodeUnderItsLane) {
  GraphBuilder g;
  g.file("a.ts");
  g.import("b", "a.ts");
  g.symbol(NodeKindTag::DbModel, "users", "schema.sql");
  g.symbol(NodeKindTag::ApiEndpoint, "GET /x", "a.ts");
  g.symbol(NodeKindTag::UiComponent, "App", "a.ts");
  g.symbol(NodeKindTag::Trait, "T", "a.rs");
  // Six nodes go in and the counts add up to six, so a node is neither dropped nor counted in two
  // lanes.
  EXPECT_EQ(count_lanes(g.snapshot.nodes),
            (ArchLaneCounts{{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 1}}));
  // An empty scope still yields all five lanes, each with a zero, so a caller can look up a lane
  // without checking that it exists.
  EXPECT_EQ(count_lanes({}), (ArchLaneCounts{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
}

TEST(RelatedNodeIds, JoinsBothListsOnce) {
  SelectionRecord record;
  record.incoming = {RelationRow{"a", "", {}, 4, EdgeKind::Imports},
                     RelationRow{"b", "", {}, 7, EdgeKind::Imports}};
  record.outgoing = {RelationRow{"b", "", {}, 7, EdgeKind::References}};
  // Id 7 appears as an incoming import and as an outgoing reference; the edge kind plays no part,
  // so it is kept once.
  EXPECT_EQ(related_node_ids(record), (NodeIdSet{4, 7}));
  EXPECT_TRUE(related_node_ids(std::nullopt).empty());
}

TEST(ScopeLabel, NamesTheModeOrTheActiveFile) {
  // The file name is cut at a backslash here, and a path without any separator is shown whole in
  // the next case.
  EXPECT_EQ(scope_label(ArchMapMode::Context, "src\\ui\\App.tsx", false), "App.tsx");
  EXPECT_EQ(scope_label(ArchMapMode::Context, "README", false), "README");
  EXPECT_EQ(scope_label(ArchMapMode::FullMap, std::nullopt, false), "Entire project");
  // In FullMap mode the active file is ignored, so "a.ts" does not show up in the label.
  EXPECT_EQ(scope_label(ArchMapMode::FullMap, "a.ts", true), "Весь проект");
  EXPECT_EQ(scope_label(ArchMapMode::Context, std::nullopt, false), "No file selected");
  EXPECT_EQ(scope_label(ArchMapMode::Context, std::nullopt, true), "Файл не выбран");
  EXPECT_EQ(map_title(true), "Карта зависимостей");
}

TEST(BoardZoom, HoldsTheViewZoomWithinSixTenthsAndOnePointSix) {
  EXPECT_FLOAT_EQ(board_zoom(0.35f), 0.6f);
  EXPECT_FLOAT_EQ(board_zoom(1.8f), 1.6f);
  EXPECT_FLOAT_EQ(board_zoom(1.0f), 1.0f);
}

TEST(NodeCardWidth, ComesFromTheLabelsCharacterCount) {
  struct Case {
    std::string title;
    std::uint8_t kind_code;
    float base;
  };
  // The expected base is 110 + 4.8 per character, held within 128 and 240. Three characters give
  // 124.4, raised to 128; 27 give 239.6; 28 give 244.4, cut to 240. "Карта" must count as 5
  // characters (134), since its 10 UTF-8 bytes would give 158.
  for (const Case& c :
       {Case{"abc", 1, 128}, Case{"abcd", 1, 129.2f}, Case{"abcde", 1, 134}, Case{"Карта", 1, 134},
        Case{std::string(10, 'x'), 1, 158}, Case{std::string(27, 'x'), 1, 239.6f},
        Case{std::string(28, 'x'), 1, 240}, Case{std::string(60, 'x'), 1, 240}, Case{"", 1, 128},
        // A File card is sized by its name, a Function by its whole title.
        Case{"src/deeply/nested/ab.ts", 0, 134},
        Case{"src/deeply/nested/ab.ts", 1, 110 + 4.8f * 23}}) {
    GraphNode graph_node;
    graph_node.meta.title = c.title;
    // The layout title "ignored" would give 143.6, a width no case expects, so the check fails if
    // it is used in place of the graph node's title.
    PhysicsNode node = layout_node(1, 0, 0, "ignored", c.kind_code);
    for (float z : {1.0f, 0.6f, 1.6f}) {
      EXPECT_NEAR(node_card_width(node, &graph_node, z), z * c.base, 1e-3) << c.title;
    }
  }
  // Without a graph node the layout node's own title counts.
  EXPECT_FLOAT_EQ(node_card_width(layout_node(1, 0, 0, "abcde"), nullptr, 1), 134);
  EXPECT_EQ(node_card_label("src\\ui\\App.tsx", 0), "App.tsx");
  EXPECT_EQ(node_card_label("src\\ui\\App.tsx", 1), "src\\ui\\App.tsx");
}

TEST(BoardExtent, SpansTheBoardNodesAndIgnoresNaN) {
  NodeLookup none;
  // With no nodes the extent falls back to a fixed box around the origin and the default card
  // width, so later steps never see the infinities or inverted bounds an empty scan could leave.
  ArchBoardExtent empty = board_extent({}, none, 1);
  EXPECT_EQ(empty.min_x, -100);
  EXPECT_EQ(empty.max_y, 100);
  EXPECT_EQ(empty.max_card_width, 160);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each axis is filtered by itself: node 2 has no usable x, yet its y of 50 becomes max_y, and
  // node 3 still supplies min_x = -30. The 40-character title of node 4 reaches the 240 cap, which
  // zoom 1.5 turns into 360.
  std::vector<PhysicsNode> nodes = {layout_node(1, 10, -4), layout_node(2, nan, 50),
                                    layout_node(3, -30, nan),
                                    layout_node(4, 5, 5, std::string(40, 'w'))};
  ArchBoardExtent e = board_extent(nodes, none, 1.5f);
  EXPECT_EQ(e.min_x, -30);
  EXPECT_EQ(e.max_x, 10);
  EXPECT_EQ(e.min_y, -4);
  EXPECT_EQ(e.max_y, 50);
  EXPECT_FLOAT_EQ(e.max_card_width, 360);
}

TEST(CopyBoardNodes, KeepsLayoutOrderAndSkipsNodesNotLaidOut) {
  PhysicsGraph layout;
  layout.nodes = {layout_node(5, 0, 0), layout_node(2, 1, 1), layout_node(9, 2, 2)};
  // Id 77 has no layout node and is left out without an error; id 2 is laid out but not asked for.
  auto nodes = copy_board_nodes(layout, {9, 5, 77});
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].id, 5u);
  EXPECT_EQ(nodes[1].id, 9u);
}

TEST(BoardGeometry, ScalesToFitAndPlacesTheSmallestCoordinatesAtTheMargins) {
  // Two nodes 440 apart on one row, W = 240, h = 56: fit_x = 808 / 440 is clamped to 1.8.
  std::vector<PhysicsNode> nodes = {layout_node(1, 0, 7, std::string(28, 'a')),
                                    layout_node(2, 440, 7)};
  NodeLookup none;
  ArchBoardExtent extent = board_extent(nodes, none, 1);
  EXPECT_EQ(extent.max_card_width, 240);
  ArchBoardGeometry g = compute_board_geometry(nodes, extent, 1, {0, 0}, none);
  EXPECT_FLOAT_EQ(g.card_height, 56);
  EXPECT_FLOAT_EQ(g.board_scale, 1.8f);
  EXPECT_EQ(g.card_positions.at(1), (ui::Point{96, 84}));
  // The smallest x lands on the margin of 96 and the other card at 96 + 1.8 * 440 = 888. Both
  // share y = 7, so both sit at the top margin of 84.
  EXPECT_EQ(g.card_positions.at(2), (ui::Point{888, 84}));
  EXPECT_EQ(g.card_sizes.at(1), (ui::Size{240, 56}));
  EXPECT_FLOAT_EQ(g.default_card_width, 160);

  // The pan moves every card by itself; the scale stays.
  ArchBoardGeometry panned = compute_board_geometry(nodes, extent, 1, {-50, 30}, none);
  EXPECT_FLOAT_EQ(panned.board_scale, 1.8f);
  EXPECT_EQ(panned.card_positions.at(2), (ui::Point{838, 114}));
}

TEST(BoardGeometry, OneNodeAndTheSmallestZoom) {
  std::vector<PhysicsNode> one = {layout_node(1, 123, -45)};
  NodeLookup none;
  // A single node has zero spread on both axes, which must end at the upper limit of 1.8 and not
  // in a division by zero. Its own coordinates cancel out, leaving the margins plus the pan: 96 +
  // 5 and 84 + 6.
  ArchBoardGeometry g = compute_board_geometry(one, board_extent(one, none, 1), 1, {5, 6}, none);
  EXPECT_FLOAT_EQ(g.board_scale, 1.8f);
  EXPECT_EQ(g.card_positions.at(1), (ui::Point{101, 90}));

  const float z = board_zoom(0.35f);
  std::vector<PhysicsNode> spread = {layout_node(1, 0, 0), layout_node(2, 5000, 5000)};
  ArchBoardGeometry small =
      compute_board_geometry(spread, board_extent(spread, none, z), z, {0, 0}, none);
  // Height does not shrink in proportion to zoom: 56 * 0.6 would be 33.6, but the card stays at
  // 52.
  EXPECT_FLOAT_EQ(small.card_height, 52);
  // A spread of 5000 would need a fit below 0.38, so the lower limit applies, and the zoom is
  // multiplied in after the clamp: 0.38 * 0.6 = 0.228.
  EXPECT_FLOAT_EQ(small.board_scale, 0.38f * 0.6f);
}

// Card 2 is left without an entry in card_sizes on purpose, so connectors that start from it
// exercise the default width of 160.
ArchBoardGeometry two_cards(ui::Point a, ui::Point b) {
  ArchBoardGeometry g;
  g.card_height = 56;
  g.default_card_width = 160;
  g.card_positions = {{1, a}, {2, b}};
  g.card_sizes = {{1, {200, 56}}};
  return g;
}

TEST(ConnectorRectangles, RunFromTheSourcesRightSideToTheTargetsLeftSide) {
  ArchBoardGeometry row = two_cards({100, 100}, {500, 100});
  auto r = connector_rectangles({1, 2, EdgeKind::Imports}, row, 2);
  ASSERT_TRUE(r);
  // x1 = 300, x2 = 500, xm = 400, y = 128 on both cards.
  EXPECT_EQ(r->out, (ui::Bounds{{300, 127}, {100, 2}}));
  EXPECT_EQ(r->across, (ui::Bounds{{399, 128}, {2, 1}}));  // same row: a 1 px piece
  EXPECT_EQ(r->in, (ui::Bounds{{400, 127}, {100, 2}}));

  // A target left of its source: the first piece runs leftwards from the source's right side.
  ArchBoardGeometry left = two_cards({600, 100}, {100, 300});
  // The rectangles keep positive widths although the line runs leftwards: the first piece spans
  // 450 to 800 and is stored from its left end. Centres are at y = 128 and 328, hence an upright
  // piece 200 tall.
  auto l = connector_rectangles({1, 2, EdgeKind::Imports}, left, 1);
  ASSERT_TRUE(l);
  // x1 = 800, x2 = 100, xm = 450.
  EXPECT_EQ(l->out, (ui::Bounds{{450, 127.5f}, {350, 1}}));
  EXPECT_EQ(l->across, (ui::Bounds{{449.5f, 128}, {1, 200}}));
  EXPECT_EQ(l->in, (ui::Bounds{{100, 327.5f}, {350, 1}}));

  // The source without a size takes the default width; an end without a card draws nothing.
  auto d = connector_rectangles({2, 1, EdgeKind::Imports}, row, 2);
  ASSERT_TRUE(d);
  // Card 2 is now the source, so its right side is 500 + 160 = 660. Halfway to the target's left
  // side at 100 is 380, where the first piece begins.
  EXPECT_FLOAT_EQ(d->out.left(), 100 + (660 - 100) * 0.5f);
  EXPECT_FALSE(connector_rectangles({1, 3, EdgeKind::Imports}, row, 2));
}

TEST(SelectDrawnEdges, KeepsTheFirstThreeHundredTwentyEligibleEdges) {
  std::vector<GraphNode> nodes(2);
  nodes[1].id = 1;
  // Every edge is eligible at first; the three replaced below mark the cut-off. Edge 0 is skipped
  // without using up a place, so the 320 kept edges are indices 1 to 320, and the last one must be
  // the Imports edge.
  std::vector<GraphEdge> edges(400, GraphEdge{0, 1, EdgeKind::References});
  edges[0] = GraphEdge{0, 7, EdgeKind::References};  // not visible
  edges[320] = GraphEdge{1, 0, EdgeKind::Imports};   // the 320th eligible one
  edges[321] = GraphEdge{1, 0, EdgeKind::Inherits};  // the 321st
  auto drawn = select_drawn_edges({nodes, edges}, ArchLayerFilter::All, {}, {0, 1}, {});
  ASSERT_EQ(drawn.size(), MAX_DRAWN_EDGES);
  EXPECT_EQ(drawn.back().kind, EdgeKind::Imports);
}

TEST(FileLevelEdges, LiftEdgesToTheFilesTheyJoin) {
  GraphBuilder g;
  std::uint32_t a = g.file("a.ts");
  std::uint32_t a1 = g.function("a1", "a.ts");
  std::uint32_t a2 = g.function("a2", "a.ts");
  std::uint32_t b = g.file("b.ts");
  std::uint32_t b1 = g.function("b1", "b.ts");
  std::uint32_t b2 = g.function("b2", "b.ts");
  std::uint32_t loose = g.function("loose", std::nullopt);
  g.edge(a1, b1, EdgeKind::References);
  g.edge(a2, b2, EdgeKind::Instantiates);   // same pair: the first edge's kind stays
  g.edge(b1, a1, EdgeKind::Imports);        // the reverse pair is another entry
  g.edge(a1, a2, EdgeKind::References);     // inside a.ts
  g.edge(loose, b1, EdgeKind::References);  // no file
  const NodeIdSet all{a, a1, a2, b, b1, b2, loose};
  auto edges = collect_file_level_edges({g.snapshot.nodes, g.snapshot.edges}, all, {a, b});
  EXPECT_EQ(edges,
            (std::vector<GraphEdge>{{a, b, EdgeKind::References}, {b, a, EdgeKind::Imports}}));
  // Both id sets matter: with no scoped nodes there is nothing to lift, and with only a among the
  // files both pairs lose their other end.
  EXPECT_TRUE(collect_file_level_edges({g.snapshot.nodes, g.snapshot.edges}, {}, {a, b}).empty());
  EXPECT_TRUE(collect_file_level_edges({g.snapshot.nodes, g.snapshot.edges}, all, {a}).empty());
}

TEST(ResolveFileNodeId, ExactThenSuffixThenNameInScopedOrder) {
  GraphBuilder g;
  std::uint32_t app = g.file("web\\src\\App.tsx");
  g.file("lib/util.ts");
  FilePathMap map(g.snapshot.nodes);
  // The stored path uses backslashes and the query a slash, so separators must be treated alike
  // before the suffix is compared.
  EXPECT_EQ(resolve_file_node_id(map, "src/App.tsx"), app);
  EXPECT_EQ(resolve_file_node_id(map, "App.tsx"), app);
  EXPECT_EQ(resolve_file_node_id(map, "components/App.tsx"), app);  // by name
  EXPECT_EQ(resolve_file_node_id(map, "web\\src\\App.tsx"), app);
  EXPECT_EQ(resolve_file_node_id(map, "main.rs"), std::nullopt);
  EXPECT_EQ(resolve_file_node_id(FilePathMap({}), "App.tsx"), std::nullopt);

  // Two File nodes of one path: the later id; two suffix matches: the first in scoped order.
  GraphBuilder twice;
  twice.file("x/a.ts");
  std::uint32_t later = twice.file("x/a.ts");
  std::uint32_t first_b = twice.file("one/b.ts");
  twice.file("two/b.ts");
  FilePathMap m(twice.snapshot.nodes);
  EXPECT_EQ(resolve_file_node_id(m, "x/a.ts"), later);
  // The suffix search also finds the later id, so the earlier node with the same path must not
  // remain as a separate candidate.
  EXPECT_EQ(resolve_file_node_id(m, "a.ts"), later);
  EXPECT_EQ(resolve_file_node_id(m, "b.ts"), first_b);
}

}  // namespace
}  // namespace vy::app
