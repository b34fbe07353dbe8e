// The map's handlers and the first steps of its render (graph copies, the active-file rule),
// driven on the view record without a window.
#include <gtest/gtest.h>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/map_fixtures.h"
#include "app/components/arch_map/map_header.h"
#include "app/components/arch_map/map_state_fixture.h"
#include "app/components/arch_map/node_inspector.h"

namespace vy::app {
namespace {

using testing::GraphBuilder;

// Calls the view's handlers directly and reads its fields back, with no window drawn. MapHandlers
// builds a view on the state from its StateFixture base, which is constructed first, so tests can
// check both sides: zoom, pan and selection on the view, layout, texts and recorded jobs on the
// state. MapCopies adds a published graph of five nodes and runs the copy refresh and then the
// active-file step. The plain tests between them check badge, hint and inspector texts without a
// view.
class MapHandlers : public ::testing::Test, protected testing::StateFixture {
 protected:
  ArchMapView view{state};
};

ui::ScrollWheelEvent wheel(float dy, bool in_lines, float dx = 0) {
  ui::ScrollWheelEvent e;
  e.delta = {dx, dy};
  e.in_lines = in_lines;
  return e;
}

TEST_F(MapHandlers, ZoomStepsAreClampedLowerBoundFirst) {
  // Both starts lie 0.05 inside a limit, 1.8 at the top and 0.35 at the bottom, so a step of at
  // least that much has to stop on the limit and not run past it.
  view.zoom = 1.75f;
  view.zoom_step(ZOOM_BUTTON_STEP);
  EXPECT_FLOAT_EQ(view.zoom, 1.8f);
  view.zoom = 0.4f;
  view.zoom_step(-ZOOM_BUTTON_STEP);
  EXPECT_FLOAT_EQ(view.zoom, 0.35f);
}

TEST_F(MapHandlers, OneWheelEventIsOneZoomStepInEitherUnit) {
  // The size of dy does not scale the step: -3 lines and -0.5 px both give 0.92, 1 line and 400 px
  // both give 1.08. A purely sideways turn (dy 0, dx 5) changes nothing. The tiny -1e-8 is ignored
  // in pixels but is a full step in lines, so the dead zone applies to pixel input.
  struct Case {
    float dy;
    bool lines;
    float dx;
    float zoom_after;
  };
  // The framework's positive y is a wheel turned away from the user: it zooms in; towards the
  // user (negative) it zooms out.
  for (Case c : {Case{-3, true, 0, 0.92f}, Case{-0.5f, false, 0, 0.92f}, Case{1, true, 0, 1.08f},
                 Case{400, false, 0, 1.08f}, Case{0, true, 5, 1.0f}, Case{-1e-8f, false, 0, 1.0f},
                 Case{-1e-8f, true, 0, 0.92f}}) {
    // Back to 1 for each case, or the factors of earlier cases would add up.
    view.zoom = 1.0f;
    view.on_wheel(wheel(c.dy, c.lines, c.dx));
    EXPECT_FLOAT_EQ(view.zoom, c.zoom_after) << c.dy << (c.lines ? " lines" : " px");
  }
}

TEST_F(MapHandlers, FullMapAsksFirstAndLeavingItDoesNot) {
  // Zoom and pan start away from their defaults, so an unwanted reset would show.
  view.zoom = 1.4f;
  view.pan = {10, 20};
  // This only opens the dialog; mode, zoom and pan must stay as they are until confirm_full_map
  // runs.
  view.set_map_mode(ArchMapMode::FullMap);
  EXPECT_TRUE(view.full_map_confirm_open);
  EXPECT_EQ(view.mode, ArchMapMode::Context);
  EXPECT_FLOAT_EQ(view.zoom, 1.4f);
  EXPECT_EQ(view.pan, (ui::Point{10, 20}));

  view.cancel_full_map();
  EXPECT_FALSE(view.full_map_confirm_open);
  EXPECT_EQ(view.mode, ArchMapMode::Context);
  EXPECT_FLOAT_EQ(view.zoom, 1.4f);

  view.set_map_mode(ArchMapMode::FullMap);
  // Confirming is what switches the mode, and it also puts zoom back to 1 and pan to the origin.
  view.confirm_full_map();
  EXPECT_EQ(view.mode, ArchMapMode::FullMap);
  EXPECT_FALSE(view.full_map_confirm_open);
  EXPECT_FLOAT_EQ(view.zoom, 1.0f);
  EXPECT_EQ(view.pan, (ui::Point{0, 0}));

  // Choosing the active mode resets the view; leaving the full map needs no confirmation.
  view.zoom = 0.5f;
  view.set_map_mode(ArchMapMode::FullMap);
  EXPECT_FLOAT_EQ(view.zoom, 1.0f);
  EXPECT_FALSE(view.full_map_confirm_open);
  view.set_map_mode(ArchMapMode::Context);
  EXPECT_EQ(view.mode, ArchMapMode::Context);

  // Choosing Context while the dialog is open closes it and resets zoom and pan.
  view.set_map_mode(ArchMapMode::FullMap);
  // Changed after the dialog opened, so the reset checked below can only come from choosing
  // Context, even though Context is already the mode.
  view.zoom = 1.3f;
  view.pan = {4, 4};
  view.set_map_mode(ArchMapMode::Context);
  EXPECT_FALSE(view.full_map_confirm_open);
  EXPECT_FLOAT_EQ(view.zoom, 1.0f);
  EXPECT_EQ(view.pan, (ui::Point{0, 0}));
}

TEST_F(MapHandlers, FilterPanelsSelectionAndReset) {
  view.set_layer_filter(ArchLayerFilter::Ui);
  EXPECT_EQ(view.layer_filter, ArchLayerFilter::Ui);
  // A panel is named by a pointer to its bool member, so one handler serves the legend and the
  // inspector. The expectations also fix the starting state: legend hidden, inspector shown.
  view.toggle_panel(&ArchMapView::show_legend);
  EXPECT_TRUE(view.show_legend);
  view.toggle_panel(&ArchMapView::show_legend);
  EXPECT_FALSE(view.show_legend);
  view.toggle_panel(&ArchMapView::show_inspector);
  EXPECT_FALSE(view.show_inspector);
  view.select_node(4);
  EXPECT_EQ(view.selected_node, 4u);
  view.clear_selection();
  EXPECT_EQ(view.selected_node, std::nullopt);
  view.zoom = 0.7f;
  view.pan = {3, 3};
  view.reset_view();
  EXPECT_FLOAT_EQ(view.zoom, 1.0f);
  EXPECT_EQ(view.pan, (ui::Point{0, 0}));
}

TEST_F(MapHandlers, ACardPressTogglesTheSelectionAndDragsTheNode) {
  GraphBuilder g;
  g.function("a", "a.ts");
  // The drag moves the layout's entry for the node, so the layout has to hold node 0 before the
  // press.
  state->map_layout.write()->sync_from_graph(g.snapshot);
  const float x0 = state->map_layout.read()->nodes[0].x;
  const float y0 = state->map_layout.read()->nodes[0].y;

  EXPECT_TRUE(view.on_board_mouse_down({5, 5}));
  ASSERT_TRUE(view.pan_drag);
  // The last argument is where the pointer went down, and 2 is the board scale. Moving from (100,
  // 100) to (140, 60) is (40, -40) on screen, hence (20, -20) in the layout.
  view.on_node_mouse_down(0, {96, 84}, {x0, y0}, 2.0f, {100, 100});
  EXPECT_EQ(view.selected_node, 0u);
  EXPECT_FALSE(view.pan_drag);  // the node press ends the pan
  // While a node drag runs the board declines the press, so a press that reaches both card and
  // board cannot start a pan as well.
  EXPECT_FALSE(view.on_board_mouse_down({100, 100}));
  EXPECT_FALSE(view.pan_drag);

  // The card follows the pointer: the layout moves by half the travel at scale 2.
  EXPECT_TRUE(view.on_canvas_mouse_move({{140, 60}, {}, true}));
  EXPECT_FLOAT_EQ(state->map_layout.read()->nodes[0].x, x0 + 20);
  EXPECT_FLOAT_EQ(state->map_layout.read()->nodes[0].y, y0 - 20);
  // After the release a move with the button down finds no drag to follow: it returns false and
  // the node stays at x0 + 20.
  view.on_node_mouse_up();
  EXPECT_FALSE(view.node_drag);
  EXPECT_FALSE(view.on_canvas_mouse_move({{400, 400}, {}, true}));
  EXPECT_FLOAT_EQ(state->map_layout.read()->nodes[0].x, x0 + 20);

  // Pressing the selected card deselects it and still drags it.
  view.on_node_mouse_down(0, {96, 84}, {x0, y0}, 2.0f, {100, 100});
  EXPECT_EQ(view.selected_node, std::nullopt);
  EXPECT_TRUE(view.node_drag);
}

TEST_F(MapHandlers, PanFollowsTheMouseAndAMoveWithoutTheButtonEndsIt) {
  view.pan = {10, 10};
  view.on_board_mouse_down({100, 100});
  EXPECT_TRUE(view.on_canvas_mouse_move({{130, 90}, {}, true}));
  // The pan at the press, (10, 10), plus the travel (30, -10).
  EXPECT_EQ(view.pan, (ui::Point{40, 0}));
  // The last field says the button is up, as after a release the view was not told of. The move
  // ends the pan and still counts as handled, but its position is not applied.
  EXPECT_TRUE(view.on_canvas_mouse_move({{500, 500}, {}, false}));
  EXPECT_FALSE(view.pan_drag);
  EXPECT_FALSE(view.on_canvas_mouse_move({{600, 600}, {}, true}));
  EXPECT_EQ(view.pan, (ui::Point{40, 0}));
}

TEST_F(MapHandlers, ANodeTheLayoutNoLongerHoldsLeavesTheLayoutAlone) {
  // Nothing was published, so id 42 has no layout entry. The press still selects it and starts a
  // drag; the move must not add an entry.
  view.on_node_mouse_down(42, {96, 84}, {0, 0}, 1, {0, 0});
  EXPECT_TRUE(view.on_canvas_mouse_move({{30, 30}, {}, true}));
  EXPECT_TRUE(state->map_layout.read()->nodes.empty());
  EXPECT_EQ(view.selected_node, 42u);
}

TEST_F(MapHandlers, AskAssistantShowsThePanelStoresTheInstructionAndSetsTheStatus) {
  *state->assistant_visible.write() = false;
  const ArchMapMode mode = view.mode;
  view.ask_assistant_about_node("first");
  // A second call before the first prompt is taken shows that the prompt is overwritten, not
  // queued.
  view.ask_assistant_about_node("second");
  EXPECT_TRUE(*state->assistant_visible.read());
  EXPECT_EQ(*state->pending_assistant_prompt.read(), "second");
  EXPECT_EQ(*state->status_text.read(), "Assistant instruction prepared from the architecture map");
  // Showing the panel is also written to the stored layout. The assistant was hidden at the start,
  // so its true here is the value after the call.
  EXPECT_EQ(stored(keys::kLayout),
            "{\"explorer_visible\":true,\"assistant_visible\":true,\"execution_visible\":false}");
  EXPECT_EQ(view.mode, mode);

  // The status is worded in the locale in force at the call, so a new call is needed to see the
  // change.
  testing::set_locale(*state, "ru-RU");
  view.ask_assistant_about_node("third");
  EXPECT_EQ(*state->status_text.read(),
            "Инструкция для ассистента подготовлена из карты архитектуры");
}

TEST_F(MapHandlers, OpenSourceRecordsTheCursorAndStartsTheOpenFileJob) {
  state->workspace.write()->workspace_root = folder.path();
  view.open_node_source("web/App.tsx", 4, 9);
  EXPECT_EQ(*state->editor_cursor.read(), (EditorCursor{"web/App.tsx", 4, 9}));
  // Held for all the reads of file_opens below, since the launcher's mutex guards its records.
  std::lock_guard lock(launcher->mutex);
  ASSERT_EQ(launcher->file_opens.size(), 1u);
  EXPECT_EQ(launcher->file_opens[0].path, "web/App.tsx");
  EXPECT_EQ(launcher->file_opens[0].line, 4u);
  EXPECT_EQ(launcher->file_opens[0].column, 9u);
  EXPECT_EQ(view.selected_node, std::nullopt);
}

TEST(ZoomBadge, ShowsTheBoardZoomRoundedHalfToEven) {
  // The badge shows board_zoom's result, not the view's own zoom, so the limits 0.35 and 1.8 read
  // as 60% and 160%.
  EXPECT_EQ(zoom_badge_text(board_zoom(0.35f)), "60%");
  EXPECT_EQ(zoom_badge_text(board_zoom(1.8f)), "160%");
  EXPECT_EQ(zoom_badge_text(board_zoom(1.0f)), "100%");
  EXPECT_EQ(zoom_badge_text(0.625f), "62%");  // 62.5 goes to the even neighbour
  // The even neighbour of 63.5 is the upper one, so this value goes up where the one before goes
  // down.
  EXPECT_EQ(zoom_badge_text(0.635f), "64%");
  float zoom = 0.5f;
  EXPECT_EQ(zoom_badge_text(board_zoom(zoom)), "60%");
  // One step up from 0.5 still reads 60% and the next reads 70%: near the lower end the zoom can
  // change while the badge does not.
  zoom = clamp_zoom(zoom + ZOOM_BUTTON_STEP);
  EXPECT_EQ(zoom_badge_text(board_zoom(zoom)), "60%");
  zoom = clamp_zoom(zoom + ZOOM_BUTTON_STEP);
  EXPECT_EQ(zoom_badge_text(board_zoom(zoom)), "70%");
}

TEST(HintText, NamesSafeModeOnlyInTheFullMap) {
  // In the full map the safe mode flag decides, whatever the counts. In Context the flag is
  // ignored and the counts decide: 500 against 180 is a reduced slice, 180 against 180 is plain.
  EXPECT_EQ(hint_text(ArchMapMode::FullMap, true, 10, 10), MapText::HintSafeMode);
  EXPECT_EQ(hint_text(ArchMapMode::FullMap, false, 500, 180), MapText::HintFullProject);
  EXPECT_EQ(hint_text(ArchMapMode::Context, true, 500, 180), MapText::HintReducedSlice);
  EXPECT_EQ(hint_text(ArchMapMode::Context, true, 180, 180), MapText::HintPlain);
  EXPECT_EQ(map_text(MapText::HintSafeMode, true), "Колесо: zoom, drag: pan, safe mode активен");
}

TEST(InspectorValues, LocationOpenTargetAndHops) {
  GraphNode node;
  EXPECT_EQ(location_text(node, false), "unknown");
  EXPECT_EQ(location_text(node, true), "неизвестно");
  EXPECT_EQ(open_target_of(node), std::nullopt);
  // An empty path still gives a target; only an absent one gives none. Without a span the target's
  // line and column are 0.
  node.meta.file_path = "";
  EXPECT_EQ(open_target_of(node), (OpenTarget{"", 0, 0}));
  // Spans count from 0 and the text from 1: {0, 0} reads 1:1 and {11, 4} reads 12:5, while the
  // open target below keeps 11 and 4.
  node.meta.source_span = GraphSourceSpan{0, 0, 1, 1};
  EXPECT_EQ(location_text(node, false), "1:1");
  node.meta.file_path = "a.ts";
  node.meta.source_span = GraphSourceSpan{11, 4, 12, 0};
  EXPECT_EQ(location_text(node, false), "12:5");
  EXPECT_EQ(open_target_of(node), (OpenTarget{"a.ts", 11, 4}));
  // The text is made from the edge kinds in path order, so the first list can stay empty.
  PropagationPath path{{}, {EdgeKind::Imports, EdgeKind::References}, 1};
  EXPECT_EQ(hop_text(path, false), "Imports -> References");
  EXPECT_EQ(hop_text(path, true), "Импортирует -> Ссылается");
  EXPECT_EQ(path_layer_label(1, true), "База данных");
  EXPECT_EQ(path_layer_label(2, true), "API");
}

// ---- Graph copies and the active-file rule.

class MapCopies : public MapHandlers {
 protected:
  // a.ts (File 0, fn 1), b.ts (File 2, fn 3) joined by fn 1 -> fn 3, c.ts (File 4) apart.
  void SetUp() override {
    g.file_with_function("src/a.ts", "fa");
    // Stored with a backslash where a.ts has a slash, so a lookup must treat both separators
    // alike.
    g.file_with_function("src\\b.ts", "fb");
    g.file("src/c.ts");
    g.edge(1, 3);
    testing::publish_snapshot(*state, g.snapshot);
  }
  void render_steps(std::optional<std::string> active) {
    // The refresh comes first, so the active-file step runs on copies made for the same file. A
    // repeat call with an equal path is the unchanged case.
    view.refresh_graph_copies(active);
    view.apply_active_file_change(active);
  }
  GraphBuilder g;
};

TEST_F(MapCopies, FindTheActiveFilesNodeAcrossSeparatorsButNotAcrossLetterCase) {
  render_steps("src\\a.ts");
  EXPECT_EQ(view.active_file_node, 0u);
  EXPECT_TRUE(view.graph_built);
  EXPECT_EQ(view.graph_nodes.size(), 5u);
  EXPECT_EQ(view.context_nodes.size(), 4u);  // a.ts and b.ts with their functions
  // The two Contains edges and fa -> fb; c.ts has no edge to leave out.
  EXPECT_EQ(view.context_edges.size(), 3u);
  render_steps("src/b.ts");
  EXPECT_EQ(view.active_file_node, 2u);
  render_steps("SRC/a.ts");
  EXPECT_EQ(view.active_file_node, std::nullopt);
  EXPECT_TRUE(view.context_nodes.empty());
}

TEST_F(MapCopies, TheFirstOfTwoFileNodesWithOnePathIsTheActiveOne) {
  // Gets id 5 and, once separators are made equal, the same path as node 0. The state holds its
  // own copy of the snapshot, so it has to be published again.
  g.file("src\\a.ts");
  testing::publish_snapshot(*state, g.snapshot);
  render_steps("src/a.ts");
  EXPECT_EQ(view.active_file_node, 0u);
}

TEST_F(MapCopies, AnUnchangedRevisionAndFileCopyNothing) {
  render_steps("src/a.ts");
  // The counter tells a skipped refresh from one that copied equal contents, which comparing nodes
  // could not.
  const std::uint64_t copies = view.copy_generation();
  *state->graph_snapshot.write() = GraphSnapshot{};  // replaced without a revision increment
  render_steps("src/a.ts");
  EXPECT_EQ(view.copy_generation(), copies);
  EXPECT_EQ(view.graph_nodes.size(), 5u);
  // Only the raised revision makes the view look at the replaced snapshot, which is empty and so
  // clears the copies and graph_built.
  raise_graph_revision(*state);
  render_steps("src/a.ts");
  EXPECT_EQ(view.copy_generation(), copies + 1);
  EXPECT_TRUE(view.graph_nodes.empty());
  EXPECT_FALSE(view.graph_built);
}

TEST_F(MapCopies, NothingIsCopiedWhileTheRevisionIsStillZeroAndNoFileIsActive) {
  ArchMapView fresh(state);
  // The state still holds the five nodes from SetUp, so empty copies below mean that the refresh
  // was skipped, not that there was nothing to copy.
  state->graph_revision = 0;
  fresh.refresh_graph_copies(std::nullopt);
  EXPECT_EQ(fresh.copy_generation(), 0u);
  EXPECT_FALSE(fresh.graph_built);
  EXPECT_TRUE(fresh.graph_nodes.empty());
}

TEST_F(MapCopies, SwitchingToAnIndexedFileSelectsItAndResetsTheView) {
  render_steps("src/a.ts");
  EXPECT_EQ(view.selected_node, 0u);
  // Each value differs from what the switch to a.ts set (node 0, zoom 1, no pan), so applying the
  // switch twice would show.
  view.selected_node = 3;
  view.zoom = 1.5f;
  view.pan = {7, 7};
  render_steps("src/a.ts");  // the same file again: the user's choices stay
  EXPECT_EQ(view.selected_node, 3u);
  EXPECT_FLOAT_EQ(view.zoom, 1.5f);

  render_steps("src/c.ts");
  EXPECT_EQ(view.selected_node, 4u);
  EXPECT_FLOAT_EQ(view.zoom, 1.0f);
  EXPECT_EQ(view.pan, (ui::Point{0, 0}));

  // A file the graph does not know: copies refreshed, selection and view untouched.
  view.zoom = 0.8f;
  const std::uint64_t copies = view.copy_generation();
  render_steps("notes.txt");
  EXPECT_EQ(view.copy_generation(), copies + 1);
  EXPECT_EQ(view.active_file_node, std::nullopt);
  EXPECT_TRUE(view.context_nodes.empty());
  EXPECT_EQ(view.selected_node, 4u);
  EXPECT_FLOAT_EQ(view.zoom, 0.8f);
  EXPECT_EQ(view.cached_active_file, "notes.txt");

  // Closing the file.
  render_steps(std::nullopt);
  // The revision has not moved since notes.txt; going from a path to no file is itself a change
  // that copies again.
  EXPECT_EQ(view.copy_generation(), copies + 2);
  EXPECT_EQ(view.active_file_node, std::nullopt);
  EXPECT_EQ(view.cached_active_file, std::nullopt);
}

}  // namespace
}  // namespace vy::app
