// The layout graph: spiral places for new nodes, kept places for known ones, the visual kind codes
// and the path index over File nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/physics/file_path_index.h"
#include "app/physics/physics_graph.h"

namespace vy::app {
namespace {

// An empty title falls back to "n" and the id, so node 3 is titled "n3"; a node with a truly empty
// title can't be made this way.
GraphNode node(std::uint32_t id, NodeKind kind, std::string title = "",
               std::string label = "Function") {
  GraphNode n;
  n.id = id;
  n.kind = std::move(kind);
  n.meta.title = title.empty() ? "n" + std::to_string(id) : std::move(title);
  n.meta.kind_label = std::move(label);
  return n;
}

// Ids run upwards from first_id in snapshot order. With the default of 0 a node's id equals its
// position, which the spiral tests rely on when they look up nodes by index.
GraphSnapshot functions(std::uint32_t count, std::uint32_t first_id = 0) {
  GraphSnapshot s;
  for (std::uint32_t i = 0; i < count; ++i) {
    s.nodes.push_back(node(first_id + i, NodeKind::named(NodeKindTag::Function, "f")));
  }
  return s;
}

// Struct, Class, Enum, Interface and Trait share code 2, so the mapping can't be turned back into
// a kind. The name "x" is only filler.
TEST(KindCodeOf, MapsEveryKindToItsVisualCode) {
  const std::vector<std::pair<NodeKindTag, int>> table = {
      {NodeKindTag::File, 0},    {NodeKindTag::Function, 1},    {NodeKindTag::Struct, 2},
      {NodeKindTag::Class, 2},   {NodeKindTag::Enum, 2},        {NodeKindTag::Interface, 2},
      {NodeKindTag::Trait, 2},   {NodeKindTag::UiComponent, 3}, {NodeKindTag::ApiEndpoint, 4},
      {NodeKindTag::DbModel, 5}, {NodeKindTag::Import, 6},
  };
  for (auto [tag, code] : table) {
    EXPECT_EQ(kind_code_of(NodeKind::named(tag, "x")), code) << static_cast<int>(tag);
  }
}

// The expected points fit a radius of 30 + 25 * sqrt(i) and an angle of i / 2 radians. For i = 4
// that is radius 80 at 2 radians, giving (-33.292, 72.744); for i = 0 it is (30, 0).
TEST(SyncFromGraph, PlacesNewNodesOnTheSpiralByTheirSnapshotPosition) {
  PhysicsGraph layout;
  layout.sync_from_graph(functions(10));
  ASSERT_EQ(layout.nodes.size(), 10u);
  struct Case {
    std::size_t i;
    float x, y;
  };
  for (Case c : {Case{0, 30.f, 0.f}, Case{1, 48.267f, 26.368f}, Case{2, 35.312f, 54.995f},
                 Case{4, -33.292f, 72.744f}, Case{9, -22.134f, -102.641f}}) {
    EXPECT_NEAR(layout.nodes[c.i].x, c.x, 1e-3) << c.i;
    EXPECT_NEAR(layout.nodes[c.i].y, c.y, 1e-3) << c.i;
    // by_id holds the index into nodes, which equals the id only because these ids start at 0.
    EXPECT_EQ(layout.by_id.at(static_cast<std::uint32_t>(c.i)), c.i);
  }
}

// The late node takes position 100 of the snapshot, not position 0 among the new nodes: radius 30
// + 25 * 10 = 280 at 50 radians gives (270.19, -73.465). Counting new nodes alone would put it at
// (30, 0), on top of the first node.
TEST(SyncFromGraph, ANewNodeAfterKnownOnesCountsEveryNodeBeforeIt) {
  PhysicsGraph layout;
  layout.sync_from_graph(functions(100));
  GraphSnapshot next = functions(100);
  next.nodes.push_back(node(500, NodeKind::named(NodeKindTag::Function, "late")));
  layout.sync_from_graph(next);
  const PhysicsNode* late = layout.find(500);
  ASSERT_NE(late, nullptr);
  EXPECT_NEAR(late->x, 270.19f, 1e-2);
  EXPECT_NEAR(late->y, -73.465f, 1e-2);
}

TEST(SyncFromGraph, KeepsKnownPositionsAndFollowsTheSnapshotsTexts) {
  PhysicsGraph layout;
  GraphSnapshot first = functions(3);
  layout.sync_from_graph(first);
  // A full copy, so the second sync with the same snapshot has to leave each compared field as it
  // was, not just the coordinates.
  const std::vector<PhysicsNode> before = layout.nodes;
  layout.sync_from_graph(first);
  EXPECT_EQ(layout.nodes, before);

  // Dragged, then reindexed: the place stays, the texts and the kind code follow the snapshot.
  layout.find(1)->x = 777;
  // Writing the fields directly stands in for a drag; (777, -5) is far from the spiral point of
  // position 1, so a recomputed place would show.
  layout.find(1)->y = -5;
  layout.find(1)->placed_by_user = true;
  GraphSnapshot second = first;
  second.nodes[1] = node(1, NodeKind::named(NodeKindTag::Class, "C"), "Renamed", "Class");
  layout.sync_from_graph(second);
  const PhysicsNode* moved = layout.find(1);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->x, 777);
  EXPECT_EQ(moved->y, -5);
  EXPECT_TRUE(moved->placed_by_user);
  EXPECT_FALSE(layout.find(0)->placed_by_user);
  EXPECT_EQ(moved->title, "Renamed");
  EXPECT_EQ(moved->kind_label, "Class");
  // The code was 1 while the node was a Function.
  EXPECT_EQ(moved->kind_code, 2);
}

// The 999 is a mark that the spiral doesn't give for position 2, where x is about 35.3. Finding it
// again after the node has been away would mean that old places outlive their nodes.
TEST(SyncFromGraph, DropsNodesThatLeftAndPlacesThemAnewWhenTheyReturn) {
  PhysicsGraph layout;
  layout.sync_from_graph(functions(3));
  layout.find(2)->x = 999;
  layout.sync_from_graph(functions(2));
  EXPECT_EQ(layout.find(2), nullptr);
  EXPECT_EQ(layout.nodes.size(), 2u);
  layout.sync_from_graph(functions(3));
  EXPECT_NE(layout.find(2)->x, 999);

  // An empty snapshot must clear the nodes and the id map together, or by_id would keep indices
  // into an empty list.
  layout.sync_from_graph(GraphSnapshot{});
  EXPECT_TRUE(layout.nodes.empty());
  EXPECT_TRUE(layout.by_id.empty());
}

// Nodes 3 and 7 come down to the same key, so the later one, 7, replaces 3 and the index has one
// entry. The Function node between them adds none.
TEST(IndexFileNodes, NormalisesBackslashesAndTheLastFileOfAPathWins) {
  std::vector<GraphNode> nodes = {node(3, NodeKind::file("src\\ui\\App.tsx")),
                                  node(4, NodeKind::named(NodeKindTag::Function, "f")),
                                  node(7, NodeKind::file("src/ui/App.tsx"))};
  FilePathIndex index;
  index_file_nodes(index, nodes);
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index.at("src/ui/App.tsx"), 7u);
  // The lookup normalises its argument too, so callers may pass either kind of slash; case still
  // has to match.
  EXPECT_EQ(lookup_file_node(index, "src\\ui\\App.tsx"), 7u);
  EXPECT_EQ(lookup_file_node(index, "src/UI/App.tsx"), std::nullopt);
}

}  // namespace
}  // namespace vy::app
