// The map over graphs that the indexer builds from workspaces on disk, published the way the open
// and refresh jobs publish them (layout synchronised first, then the snapshot and its revision):
// the component's file shows its slice and paths to the API and UI layers, a dragged node keeps its
// place when an edited file is indexed again, and a large workspace's full map is in safe mode.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/components/arch_map/map_texts.h"
#include "app/components/arch_map/map_window_fixture.h"
#include "app/components/arch_map/road_workspace.h"
#include "core/indexer/watch.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using testing::kUserListPath;

class ArchMapUserRoad : public testing::MapWindowTest {
 protected:
  void SetUp() override {
    MapWindowTest::SetUp();
    testing::write_road_workspace(workspace.root());
    index = new_graph_index(workspace.root());
    ASSERT_TRUE(build_index(runtime, index));
    testing::publish_snapshot(*state, testing::in_stable_order(snapshot_graph_index(index)));
    state->workspace.write()->workspace_root = workspace.root();
    testing::set_active_file(*state, kUserListPath);
    spread_layout();
  }

  // Four columns of cards far enough apart that none covers another: the road presses cards by
  // their labels.
  void spread_layout() {
    auto layout = state->map_layout.write();
    const std::size_t rows = (layout->nodes.size() + 3) / 4;
    for (std::size_t i = 0; i < layout->nodes.size(); ++i) {
      layout->nodes[i].x = 270.0f * static_cast<float>(i / rows);
      layout->nodes[i].y = 70.0f * static_cast<float>(i % rows);
    }
  }

  std::optional<std::uint32_t> node_titled(const std::string& title) {
    for (const GraphNode& n : state->graph_snapshot.read()->nodes) {
      if (n.meta.title == title) return n.id;
    }
    return std::nullopt;
  }

  vy::test::TempWorkspace workspace{"vy-map-road"};
  Runtime runtime{2};
  GraphIndex index;
};

TEST_F(ArchMapUserRoad, TheComponentsFileShowsItsSliceAndPathsToTheApiAndUiLayers) {
  open();
  // The component's file, selected by the active-file rule, with its two-hop neighbourhood.
  EXPECT_EQ(map().selected_node, node_titled(kUserListPath));
  for (const char* label : {"UserList.tsx", "UserList", "load", "app.ts",
                            "GET /api/users -> listUsers", "format.ts", "users.ts", "listUsers"}) {
    EXPECT_TRUE(within(label, "arch-map-board-scroll")) << label;
  }
  EXPECT_TRUE(shows("UserList.tsx"));  // the scope badge
  EXPECT_TRUE(within("Propagation paths", "arch-map-inspector-scroll"));
  EXPECT_TRUE(within("API", "arch-map-inspector-scroll"));
  // The UI path's card lies below the fold: the wheel scrolls the inspector, and the offset
  // survives the renders that follow.
  const ui::Point inspector = center_of("arch-map-inspector-scroll");
  window->scroll_wheel(inspector, {0, -20});
  const float offset = map().inspector_scroll.offset().y;
  EXPECT_GT(offset, 0);
  window->click(center_of("arch-map-zoom-in"));
  EXPECT_EQ(map().inspector_scroll.offset().y, offset);
  EXPECT_FLOAT_EQ(map().zoom, 1.1f);
  EXPECT_TRUE(within("UI", "arch-map-inspector-scroll"));
  EXPECT_TRUE(within("Contains -> References", "arch-map-inspector-scroll"));
  EXPECT_TRUE(within("Contains", "arch-map-inspector-scroll"));
  EXPECT_FALSE(within("Database", "arch-map-inspector-scroll"));

  // The UI path's last chip is the component: pressing it shows the component's own paths.
  window->click(within("GET /api/users -> listUsers", "arch-map-inspector-scroll")->center());
  EXPECT_EQ(map().selected_node, node_titled("GET /api/users -> listUsers"));
  window->click(center_of("arch-map-ask-assistant"));
  EXPECT_EQ(*state->pending_assistant_prompt.read(),
            "Propagate changes from \"GET /api/users -> listUsers\" across affected layers: UI. "
            "Inspect every dependent node shown in the propagation paths and update the "
            "implementations so they remain consistent.");
}

TEST_F(ArchMapUserRoad, ADraggedNodeKeepsItsPlaceWhenAnEditedFileIsIndexedAgain) {
  open();
  const auto handler = node_titled("listUsers");
  ASSERT_TRUE(handler);
  const ui::Point start = card("listUsers");
  const PhysicsNode before = *state->map_layout.read()->find(*handler);
  window->mouse_move(start);
  window->mouse_down(start);
  window->mouse_move({start.x - 120, start.y + 60}, true);
  window->mouse_up({start.x - 120, start.y + 60});
  PhysicsNode dragged = *state->map_layout.read()->find(*handler);
  EXPECT_EQ(map().selected_node, handler);
  EXPECT_NE(dragged.x, before.x);
  EXPECT_NE(dragged.y, before.y);

  // The component's file changes on disk; the refresh indexes it again and publishes the graph.
  workspace.write_file(kUserListPath,
                       "export function UserList() {\n"
                       "  async function load() { const res = await fetch(\"/api/users\"); }\n"
                       "  function reload() { return load(); }\n"
                       "  return <ul onClick={reload} />;\n"
                       "}\n");
  reindex_changed_file(runtime, index, workspace.path(kUserListPath));
  testing::publish_snapshot(*state, testing::in_stable_order(snapshot_graph_index(index)));
  refresh();

  ASSERT_EQ(node_titled("listUsers"), handler);
  EXPECT_TRUE(node_titled("reload"));
  const PhysicsNode* after = state->map_layout.read()->find(*handler);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->x, dragged.x);
  EXPECT_EQ(after->y, dragged.y);
  EXPECT_TRUE(within("reload", "arch-map-board-scroll"));
  // format.ts is no longer imported: it left the slice.
  EXPECT_FALSE(within("format.ts", "arch-map-board-scroll"));
}

TEST_F(ArchMapUserRoad, AGeneratedWorkspaceOfFifteenHundredNodesOpensItsFullMapInSafeMode) {
  vy::test::TempWorkspace large{"vy-map-road-large"};
  // 250 modules, each importing the one before it: a File, an Import and four functions each.
  for (int i = 0; i < 250; ++i) {
    std::string text;
    if (i > 0)
      text +=
          "import { f" + std::to_string(i - 1) + "a } from './m" + std::to_string(i - 1) + "';\n";
    for (const char* suffix : {"a", "b", "c", "d"}) {
      text += "export function f" + std::to_string(i) + suffix + "() { return " +
              (i > 0 && std::string(suffix) == "a" ? "f" + std::to_string(i - 1) + "a()" : "0") +
              "; }\n";
    }
    large.write_file("src/m" + std::to_string(i) + ".ts", text);
  }
  GraphSnapshot snapshot = testing::in_stable_order(testing::index_workspace(large.root()));
  ASSERT_GT(snapshot.nodes.size(), SAFE_MODE_MAX_NODES);
  testing::publish_snapshot(*state, snapshot);
  testing::set_active_file(*state, std::nullopt);
  open();
  window->click(window->find_by_text("Full map")->center());
  window->click(window->find_by_text("Open full map")->center());
  EXPECT_TRUE(shows("Graph is too large for full interactive rendering"));
  EXPECT_TRUE(
      shows(map_text(MapText::SafeModeBody, false, snapshot.nodes.size(), snapshot.edges.size())));
  EXPECT_TRUE(shows("Wheel: zoom, drag: pan, safe mode active"));
  // Safe mode draws File cards only, at most 180 of them.
  EXPECT_EQ(map().frame().effective_filter(), ArchLayerFilter::Files);
  EXPECT_EQ(map().frame().visible_ids().size(), MAX_VISIBLE_NODES);
  // Apart, they take more room than the board shows: m0.ts is among them, a pan away.
  const BoardPicture& picture = *map().board_picture();
  EXPECT_TRUE(
      std::ranges::any_of(picture.cards, [](const CardPicture& c) { return c.label == "m0.ts"; }));
  EXPECT_TRUE(std::ranges::all_of(picture.cards,
                                  [](const CardPicture& c) { return c.label.ends_with(".ts"); }));
  bool one_in_view = false;
  for (const CardPicture& c : picture.cards)
    one_in_view = one_in_view || within(c.label, "arch-map-board-scroll");
  EXPECT_TRUE(one_in_view);
}

}  // namespace
}  // namespace vy::app
