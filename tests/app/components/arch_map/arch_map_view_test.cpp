// The map driven as a user drives it, in a headless window: the full-map dialog, card presses and
// the inspector, the open-source and ask-assistant buttons, pan and node drags (ended by a release
// outside the window), the wheel, the drawn colours, the locale and the notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "app/components/arch_map/map_texts.h"
#include "app/components/arch_map/map_window_fixture.h"

namespace vy::app {
namespace {

using testing::MapWindowTest;
using testing::SmallProject;

// The painter blends in premultiplied 8-bit channels: a few units off the exact blend.
void expect_colour(ui::Rgba actual, std::uint32_t hex, const char* what) {
  // The expected colour is given as 0xRRGGBB, and alpha is not compared.
  const ui::Rgba want = ui::rgb(hex);
  // A difference of 4 steps out of 255 passes and one of 5 fails; the extra half step keeps float
  // rounding from deciding the result.
  const float tolerance = 4.5f / 255.f;
  EXPECT_NEAR(actual.r, want.r, tolerance) << what;
  EXPECT_NEAR(actual.g, want.g, tolerance) << what;
  EXPECT_NEAR(actual.b, want.b, tolerance) << what;
}

// A blend of the card's colour over the board at the card's opacity.
std::uint32_t faded(std::uint32_t over, std::uint32_t under, float opacity) {
  // Mixes each 8-bit channel on its own and puts it back in its place. With 0x20242C over 0x101216
  // at 0.26, red is 32 * 0.26 + 16 * 0.74 = 20.16, rounded to 20, and the whole colour becomes
  // 0x14171C.
  auto channel = [&](int shift) {
    const float a = static_cast<float>((over >> shift) & 0xff);
    const float b = static_cast<float>((under >> shift) & 0xff);
    return static_cast<std::uint32_t>(std::lround(a * opacity + b * (1 - opacity))) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// Starts each test with the small project published and web/App.tsx active. Both are set before
// the window opens, so the first render already has the slice and the selected file that the tests
// take as their starting point.
class ArchMapWindow : public MapWindowTest {
 protected:
  void SetUp() override {
    MapWindowTest::SetUp();
    publish(project.g.snapshot);
    testing::set_active_file(*state, "web/App.tsx");
    open();
  }
  SmallProject project;
};

TEST_F(ArchMapWindow, ContextModeShowsTheActiveFilesSliceWithItsFileSelected) {
  EXPECT_EQ(map().mode, ArchMapMode::Context);
  EXPECT_EQ(map().selected_node, project.app_file);
  EXPECT_TRUE(within("App.tsx", "arch-map-board-scroll"));
  EXPECT_TRUE(within("users", "arch-map-board-scroll"));
  EXPECT_TRUE(within("App.tsx", "arch-map-page"));  // the scope badge
  EXPECT_TRUE(shows("10 / 11"));
  EXPECT_TRUE(shows("100%"));
  EXPECT_TRUE(shows("Wheel: zoom, drag: pan"));
  EXPECT_TRUE(shows("Node inspector"));
  EXPECT_TRUE(shows("web/App.tsx"));
}

// The mode is read after the request, after Cancel and after the confirmation, so a switch made
// too early shows up at the step that caused it.
TEST_F(ArchMapWindow, FullMapOpensOnlyAfterTheDialogConfirms) {
  window->click(window->find_by_text("Full map")->center());
  EXPECT_TRUE(shows("The full project map can take longer to open"));
  EXPECT_EQ(map().mode, ArchMapMode::Context);

  window->click(window->find_by_text("Cancel")->center());
  EXPECT_FALSE(shows("The full project map can take longer to open"));
  EXPECT_EQ(map().mode, ArchMapMode::Context);

  // Asking again after Cancel shows that a cancelled request does not block the next one.
  window->click(window->find_by_text("Full map")->center());
  // The dialog card lies over the board: a press on it reaches nothing beneath.
  auto dialog = window->find_by_id("arch-map-full-map-dialog");
  ASSERT_TRUE(dialog);
  window->mouse_down({dialog->bounds.left() + 8, dialog->bounds.top() + 8});
  window->mouse_up({dialog->bounds.left() + 8, dialog->bounds.top() + 8});
  EXPECT_FALSE(map().pan_drag);
  window->click(window->find_by_text("Open full map")->center());
  EXPECT_FALSE(shows("The full project map can take longer to open"));
  EXPECT_EQ(map().mode, ArchMapMode::FullMap);
  EXPECT_TRUE(shows("Entire project"));
  EXPECT_TRUE(shows("Wheel: zoom, drag: pan, full project live map"));
}

// A press on a card toggles it: the first moves the selection from the active file to listUsers,
// the second clears it, and with nothing selected the inspector is gone.
TEST_F(ArchMapWindow, ACardPressSelectsAndOpensTheInspectorAndASecondPressDeselects) {
  window->click(card("listUsers"));
  EXPECT_EQ(map().selected_node, project.handler);
  ASSERT_TRUE(window->find_by_id("arch-map-inspector-scroll"));
  EXPECT_TRUE(within("server/routes.ts", "arch-map-inspector-scroll"));
  EXPECT_TRUE(within("Incoming relations", "arch-map-inspector-scroll"));

  // The position is looked up again because the first press may have changed what is on screen.
  window->click(card("listUsers"));
  EXPECT_EQ(map().selected_node, std::nullopt);
  EXPECT_FALSE(window->find_by_id("arch-map-inspector-scroll"));
  EXPECT_FALSE(map().node_drag);  // the release ended the drag the press began
}

TEST_F(ArchMapWindow, RelationRowsAndPathChipsSelectTheirNodes) {
  window->click(card("listUsers"));
  // listUsers: incoming from the endpoint and its file, outgoing to the table.
  auto row = within("users", "arch-map-inspector-scroll");
  ASSERT_TRUE(row);
  // The users label is also on a board card, so the row is taken from inside the inspector. A
  // click on the card would select the same node without testing the row.
  window->click(row->center());
  EXPECT_EQ(map().selected_node, project.table);

  // The table's paths: API through listUsers, UI through the endpoint and load. The last chip of
  // the UI path is the component.
  std::vector<ui::ElementInfo> chips;
  auto inspector = window->find_by_id("arch-map-inspector-scroll");
  // The board has an App card of its own. Keeping just the matches whose centre lies in the
  // inspector leaves the chips.
  for (const auto& e : window->find_all_by_text("App")) {
    if (inspector->bounds.contains(e.center())) chips.push_back(e);
  }
  // Has to stop the test when nothing was found, since back() on an empty vector is undefined.
  ASSERT_FALSE(chips.empty());
  window->click(chips.back().center());
  EXPECT_EQ(map().selected_node, project.app);
}

TEST_F(ArchMapWindow, TheOpenSourceButtonOpensTheNodeAtItsSpanStart) {
  window->click(card("App"));
  ASSERT_EQ(map().selected_node, project.app);
  window->click(center_of("arch-map-open-source"));
  // The launcher's record is read under its mutex, which stays locked until the end of the test.
  std::lock_guard lock(launcher->mutex);
  ASSERT_EQ(launcher->file_opens.size(), 1u);
  EXPECT_EQ(launcher->file_opens[0].path, "web/App.tsx");
  EXPECT_EQ(launcher->file_opens[0].absolute, folder.path() / "web/App.tsx");
  EXPECT_EQ(launcher->file_opens[0].line, 3u);
  EXPECT_EQ(launcher->file_opens[0].column, 2u);
  EXPECT_EQ(*state->editor_cursor.read(), (EditorCursor{"web/App.tsx", 3, 2}));
  EXPECT_TRUE(shows("Location: 4:3"));
}

TEST_F(ArchMapWindow, TheSparklesButtonHandsTheAssistantTheBuiltInstruction) {
  *state->assistant_visible.write() = false;
  window->click(card("App"));
  // Paths to the data layer (through load, the route and its handler) and to the API layer.
  EXPECT_TRUE(shows("References -> References -> References -> References"));
  EXPECT_TRUE(shows("References -> References"));
  window->click(center_of("arch-map-ask-assistant"));
  // The panel was hidden before the press, so this shows that the button opens it. The stored
  // layout must agree, or the panel would be visible now but not saved as such.
  EXPECT_TRUE(*state->assistant_visible.read());
  EXPECT_EQ(stored(keys::kLayout),
            "{\"explorer_visible\":true,\"assistant_visible\":true,\"execution_visible\":false}");
  // Names the selected node by its title and the layers its paths reach. The text is left as a
  // pending prompt in the state, and the selection on the map stays as it was.
  EXPECT_EQ(*state->pending_assistant_prompt.read(),
            "Propagate changes from \"App\" across affected layers: data, API. Inspect every "
            "dependent node shown in the propagation paths and update the implementations so they "
            "remain consistent.");
  EXPECT_EQ(*state->status_text.read(), "Assistant instruction prepared from the architecture map");
  EXPECT_EQ(map().selected_node, project.app);
}

TEST_F(ArchMapWindow, DraggingTheEmptyBoardPansAndAReleaseOutsideTheWindowEndsIt) {
  auto board = window->find_by_id("arch-map-board-scroll");
  ASSERT_TRUE(board);
  // The press must land on bare board, 40 pixels in from the lower left corner, because on a card
  // it would start a node drag instead.
  const ui::Point start{board->bounds.left() + 40, board->bounds.bottom() - 40};
  // The layer, its render count and the number of selection builds are noted before the press, so
  // that any work done by the pan shows as a difference.
  const std::uint64_t layer = map().board_layer_id();
  const std::uint64_t layer_renders = window->render_count(layer);
  const auto builds = map().frame().builds().selection;
  const ui::Point fitted = map().pan;

  window->mouse_move(start);
  window->mouse_down(start);
  window->mouse_move({start.x + 30, start.y - 20}, true);
  window->mouse_move({start.x + 60, start.y - 50}, true);
  // The pan is the starting pan plus the pointer's distance from the press point. The two moves
  // are at (30, -20) and (60, -50) from there, which gives (60, -50) and not their sum.
  EXPECT_EQ(map().pan, (fitted + ui::Point{60, -50}));
  // A pan moves the content layer: the cards are not drawn anew and nothing is recomputed.
  EXPECT_EQ(map().board_layer_id(), layer);
  EXPECT_EQ(window->render_count(layer), layer_renders);
  EXPECT_EQ(map().frame().builds().selection, builds);

  window->mouse_move({-40, -40}, true);  // out of the window, still pressed: still panning
  // The same rule holds outside the window: the pan is not clamped to the board's edge.
  EXPECT_EQ(map().pan, (fitted + ui::Point{-40 - start.x, -40 - start.y}));
  window->mouse_up({-40, -40});
  EXPECT_FALSE(map().pan_drag);
  const ui::Point pan = map().pan;
  // With the button up, further moves over the board must leave the pan where the release left it.
  window->mouse_move({start.x + 100, start.y - 100});
  window->mouse_move({start.x + 200, start.y - 200});
  EXPECT_EQ(map().pan, pan);
}

TEST_F(ArchMapWindow, ARefreshKeepsTheBoardUntilTheLayoutIsWritten) {
  // Kept as an address: the picture counts as unchanged when the map still returns the same
  // object, not merely an equal one.
  const BoardPicture* picture = map().board_picture();
  const ui::EntityId layer = map().board_layer_id();
  const auto layer_renders = window->render_count(layer);
  const ui::Point util = card("util");
  // The card's place before the write, compared at the end to show that the new layout reached the
  // screen and not just the picture.
  refresh();
  EXPECT_EQ(map().board_picture(), picture);
  EXPECT_EQ(map().board_layer_id(), layer);
  EXPECT_EQ(window->render_count(layer), layer_renders);

  // The layout written outside the view (as a graph sync does): the next frame draws it.
  {
    // The inner block drops the write guard before refresh() has the map drawn from the same
    // layout.
    auto layout = state->map_layout.write();
    PhysicsNode* node = layout->find(project.util);
    node->x += 20;
    node->placed_by_user = true;
  }
  refresh();
  EXPECT_NE(map().board_picture(), picture);
  EXPECT_NE(map().board_layer_id(), layer);
  EXPECT_NE(card("util"), util);
}

TEST_F(ArchMapWindow, DraggingACardMovesItsNodeAndAReleaseOutsideTheWindowEndsIt) {
  const ui::Point start = card("util");
  const ui::Point fitted = map().pan;
  // The coordinates are copied out in a block of their own, so the read guard is gone before the
  // drag has to write to the layout.
  float x0 = 0, y0 = 0;
  {
    auto layout = state->map_layout.read();
    x0 = layout->find(project.util)->x;
    y0 = layout->find(project.util)->y;
  }
  window->mouse_move(start);
  window->mouse_down(start);
  window->mouse_move({start.x + 36, start.y - 18}, true);
  window->mouse_move({start.x + 90, start.y - 45}, true);
  EXPECT_EQ(map().selected_node, project.util);
  EXPECT_FALSE(map().pan_drag);
  {
    auto layout = state->map_layout.read();
    // At 100% zoom one layout unit takes 1.8 pixels, so a drag of 90 right and 45 up moves the
    // node by 50 and -25 units.
    EXPECT_FLOAT_EQ(layout->find(project.util)->x, x0 + 90 / 1.8f);
    EXPECT_FLOAT_EQ(layout->find(project.util)->y, y0 - 45 / 1.8f);
  }
  // The card follows the pointer.
  EXPECT_NEAR(card("util").x, start.x + 90, 1);
  // Moving a node must not shift or refit the view, or the card would slide away from the pointer.
  EXPECT_EQ(map().pan, fitted);

  window->mouse_up({2000, 2000});
  EXPECT_FALSE(map().node_drag);
  // Moves with the button up come after the release. The node must stay at 50 units from its
  // start, not follow to 200 or 300 pixels.
  window->mouse_move({start.x + 200, start.y}, false);
  window->mouse_move({start.x + 300, start.y + 20}, false);
  auto layout = state->map_layout.read();
  EXPECT_FLOAT_EQ(layout->find(project.util)->x, x0 + 90 / 1.8f);
}

TEST_F(ArchMapWindow, ADragStepDrawsOnlyTheDraggedCardAnewInTheSameOrder) {
  const ui::Point start = card("util");
  const ui::Point other = card("users");
  window->mouse_move(start);
  window->mouse_down(start);
  // The first move gets the drag going before anything is counted. The press also selects util,
  // which changes the inspector, and that work must not be charged to the later steps.
  window->mouse_move({start.x + 10, start.y + 4}, true);
  const auto runs = map().card_run_ids();
  // An id of 0 means that the run does not exist. Either of the two may be missing during a drag,
  // so it is enough that one is there.
  EXPECT_NE(runs.first + runs.second, 0u);
  const ui::EntityId inspector = map().inspector_view_id();
  // Without an inspector its render count would say nothing, so the test stops here.
  ASSERT_NE(inspector, 0u);
  // Reads the counts afresh at each call, always for the views noted at the start of the drag, so
  // the two results can be compared as a whole.
  auto renders = [&] {
    return std::vector{window->render_count(runs.first), window->render_count(runs.second),
                       window->render_count(inspector)};
  };
  const auto before = renders();

  window->mouse_move({start.x + 40, start.y + 20}, true);
  window->mouse_move({start.x + 60, start.y + 30}, true);
  EXPECT_NEAR(card("util").x, start.x + 60, 1);
  EXPECT_NEAR(card("util").y, start.y + 30, 1);
  // A card that is not dragged keeps exactly the place it had before the press.
  EXPECT_EQ(card("users"), other);
  // The other cards and the inspector keep their views and elements.
  EXPECT_EQ(map().card_run_ids(), runs);
  EXPECT_EQ(renders(), before);

  // Cards are painted in the picture's order, the dragged one among them.
  auto board = window->find_by_id("arch-map-board-scroll");
  ASSERT_TRUE(board);
  std::vector<std::string> painted;
  // Goes through the scene in paint order and keeps the texts that start inside the board. The
  // button is still down, so this is the order during the drag.
  for (const ui::Primitive& p : window->window().scene().primitives) {
    const auto* text = std::get_if<ui::TextPrim>(&p);
    if (text && board->bounds.contains(text->origin)) painted.push_back(text->line->text());
  }
  std::size_t last = 0;
  for (const CardPicture& c : map().board_picture()->cards) {
    auto at = std::find(painted.begin(), painted.end(), c.label);
    ASSERT_NE(at, painted.end()) << c.label;
    const auto index = static_cast<std::size_t>(at - painted.begin());
    // Equality is allowed because the search returns the first match: two cards with the same
    // label find the same position.
    EXPECT_GE(index, last) << c.label;
    last = index;
  }
  window->mouse_up({start.x + 60, start.y + 30});
  EXPECT_EQ(map().card_run_ids().second, 0u);  // one run again once the drag ends
}

TEST_F(ArchMapWindow, AMoveThatReportsTheButtonUpEndsADragWhoseReleaseWentUnseen) {
  auto board = window->find_by_id("arch-map-board-scroll");
  const ui::Point start{board->bounds.left() + 40, board->bounds.bottom() - 40};
  const ui::Point fitted = map().pan;
  window->mouse_move(start);
  window->mouse_down(start);
  window->mouse_move({start.x + 10, start.y}, true);
  ASSERT_TRUE(map().pan_drag);
  // The pointer is 50 pixels from the press, but this move reports the button up. It must end the
  // drag without being applied, so the pan stays at the 10 pixels of the last pressed move.
  window->mouse_move({start.x + 50, start.y}, false);
  EXPECT_FALSE(map().pan_drag);
  EXPECT_EQ(map().pan, (fitted + ui::Point{10, 0}));
}

TEST_F(ArchMapWindow, TheWheelZoomsOverTheBoardAndNeverOverTheInspector) {
  auto board = window->find_by_id("arch-map-board-scroll");
  const ui::Point over_board{board->bounds.left() + 40, board->bounds.bottom() - 40};
  // Turned towards the user: out; away from the user: in.
  window->scroll_wheel(over_board, {0, -3});
  EXPECT_FLOAT_EQ(map().zoom, 0.92f);
  EXPECT_TRUE(shows("92%"));
  window->scroll_wheel(over_board, {0, 2}, false);
  EXPECT_FLOAT_EQ(map().zoom, 1.0f);
  window->scroll_wheel(over_board, {0, 1});
  EXPECT_FLOAT_EQ(map().zoom, 1.08f);
  EXPECT_TRUE(shows("108%"));
  window->scroll_wheel(over_board, {0, -1});
  EXPECT_FLOAT_EQ(map().zoom, 1.0f);

  auto inspector = window->find_by_id("arch-map-inspector-scroll");
  ASSERT_TRUE(inspector);
  window->scroll_wheel(inspector->center(), {0, 3});
  window->scroll_wheel(inspector->center(), {0, -3});
  EXPECT_FLOAT_EQ(map().zoom, 1.0f);
}

TEST_F(ArchMapWindow, TheSelectedCardHasTheWarningBorderAndAnUnrelatedOneIsFaded) {
  // The samples below read the painted image, so the window is drawn before the first of them.
  window->render();
  // The expected colours are those of the dark palette, so the test depends on the fixture's state
  // using that theme.
  const ThemePalette& p = kDarkPalette;
  ui::Bounds selected = card_bounds("App.tsx", 128);
  // Samples the left edge for the border; the next sample lies 60 pixels in and 50 down, well
  // inside the card, for the fill.
  expect_colour(
      window->pixel(static_cast<int>(selected.left()), static_cast<int>(selected.top() + 28)),
      p.warning, "selected card's border");
  expect_colour(
      window->pixel(static_cast<int>(selected.left() + 60), static_cast<int>(selected.top() + 50)),
      p.bg_highlight, "selected card's background");
  // routes.ts is neither selected nor related to the selected App.tsx: 0.26 over the board.
  ui::Bounds unrelated = card_bounds("routes.ts", 128);
  // Four pixels in from the lower right corner is past the border and away from the label. The
  // blend expected there is 0x14171C.
  expect_colour(window->pixel(static_cast<int>(unrelated.right() - 4),
                              static_cast<int>(unrelated.bottom() - 4)),
                faded(p.bg_raised, p.bg_inset, 0.26f), "unrelated card at 0.26");
  // The component, related through its Contains edge, keeps its full colour.
  ui::Bounds related = card_bounds("App", 128);
  expect_colour(
      window->pixel(static_cast<int>(related.right() - 4), static_cast<int>(related.bottom() - 4)),
      p.bg_raised, "related card");
}

TEST_F(ArchMapWindow, ConnectorsAreDrawnOnWholePixelsAtTheirEdgesOpacity) {
  window->render();
  const ThemePalette& p = kDarkPalette;
  // The selected file's two Contains edges: three pieces each in the border colour at 0.72.
  std::vector<ui::Bounds> pieces;
  for (const auto& prim : window->window().scene().primitives) {
    const auto* q = std::get_if<ui::QuadPrim>(&prim);
    if (!q || !q->background || std::abs(q->background->a - 0.72f) > 1e-4f) continue;
    const ui::Rgba want = ui::rgb(p.border);
    if (std::abs(q->background->r - want.r) > 1e-4f || std::abs(q->background->g - want.g) > 1e-4f)
      continue;
    pieces.push_back(q->bounds);
  }
  // Two edges of three pieces each. The exact count also shows that the colour filter caught
  // nothing else, and it keeps max_element below from being given an empty range.
  ASSERT_EQ(pieces.size(), 6u);
  for (const ui::Bounds& b : pieces) {
    // A coordinate equal to its own rounding is whole. Position and size are both checked, so the
    // far edges are whole as well.
    EXPECT_EQ(b.left(), std::round(b.left()));
    EXPECT_EQ(b.top(), std::round(b.top()));
    EXPECT_EQ(b.size.width, std::round(b.size.width));
    EXPECT_EQ(b.size.height, std::round(b.size.height));
  }
  // The longest piece, away from the cards: the connector over the board.
  const ui::Bounds longest =
      *std::max_element(pieces.begin(), pieces.end(), [](const ui::Bounds& a, const ui::Bounds& b) {
        // Pieces can run across or down, so they are compared by their longer side.
        return std::max(a.size.width, a.size.height) < std::max(b.size.width, b.size.height);
      });
  const ui::Point mid{longest.left() + longest.size.width / 2,
                      longest.top() + longest.size.height / 2};
  // 0x2A2F38 over 0x101216 at 0.72 gives 0x23272E; red, for instance, is 42 * 0.72 + 16 * 0.28 =
  // 34.72, rounded to 35.
  expect_colour(window->pixel(static_cast<int>(mid.x), static_cast<int>(mid.y)),
                faded(p.border, p.bg_inset, 0.72f), "connector");
}

TEST_F(ArchMapWindow, RightAndMiddlePressesDoNothing) {
  const ui::Point fitted = map().pan;
  // Tries both buttons on a card, the Full map button, a layer filter and the bare board, each of
  // which reacts to the left button.
  for (ui::MouseButton b : {ui::MouseButton::Right, ui::MouseButton::Middle}) {
    window->click(card("listUsers"), b);
    window->click(window->find_by_text("Full map")->center(), b);
    window->click(window->find_by_text("UI")->center(), b);
    auto board = window->find_by_id("arch-map-board-scroll");
    window->mouse_down({board->bounds.left() + 40, board->bounds.bottom() - 40}, b);
    window->mouse_move({board->bounds.left() + 90, board->bounds.bottom() - 90}, false);
  }
  // The values are the ones the fixture starts with, so a reaction to any of the presses would
  // show in one of these four checks.
  EXPECT_EQ(map().selected_node, project.app_file);
  EXPECT_FALSE(map().full_map_confirm_open);
  EXPECT_EQ(map().layer_filter, ArchLayerFilter::All);
  EXPECT_EQ(map().pan, fitted);
}

TEST_F(ArchMapWindow, HeaderControlsAndPanels) {
  // The buttons step by 10%, unlike the wheel's 8%: 90, then 100 and 110, after which reset
  // returns to 100.
  window->click(center_of("arch-map-zoom-out"));
  EXPECT_TRUE(shows("90%"));
  window->click(center_of("arch-map-zoom-in"));
  window->click(center_of("arch-map-zoom-in"));
  EXPECT_TRUE(shows("110%"));
  window->click(center_of("arch-map-reset"));
  EXPECT_TRUE(shows("100%"));

  // A layer filter keeps more than the nodes of its layer: their neighbours and the active file
  // stay too, and util, which is neither, goes.
  window->click(window->find_by_text("Data")->center());
  EXPECT_EQ(map().layer_filter, ArchLayerFilter::Data);
  EXPECT_TRUE(within("users", "arch-map-board-scroll"));
  EXPECT_TRUE(within("listUsers", "arch-map-board-scroll"));  // a neighbour of the table
  EXPECT_FALSE(within("util", "arch-map-board-scroll"));
  EXPECT_TRUE(within("App.tsx", "arch-map-board-scroll"));  // the active file stays

  // The slice and legend panels start closed, so seeing them below is the work of their toggles.
  EXPECT_FALSE(shows("Slice"));
  window->click(center_of("arch-map-toggle-slice"));
  window->click(center_of("arch-map-toggle-legend"));
  EXPECT_TRUE(shows("Slice"));
  EXPECT_TRUE(shows("Legend"));
  EXPECT_TRUE(shows("Mutates state"));
  EXPECT_FALSE(shows("Implements"));
  EXPECT_TRUE(shows("Database"));
  // The toggle hides the inspector but keeps the selection, whereas the close button further down
  // clears it.
  window->click(center_of("arch-map-toggle-inspector"));
  EXPECT_FALSE(window->find_by_id("arch-map-inspector-scroll"));
  EXPECT_EQ(map().selected_node, project.app_file);
  window->click(center_of("arch-map-toggle-legend"));
  EXPECT_FALSE(shows("Legend"));

  // Brings the inspector back first, because the close button is part of it.
  window->click(center_of("arch-map-toggle-inspector"));
  window->click(center_of("arch-map-inspector-close"));
  EXPECT_EQ(map().selected_node, std::nullopt);
}

// Built on the plain window fixture and not on ArchMapWindow, which would already have opened the
// map before the locale could be set.
class ArchMapLocale : public MapWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ArchMapLocale, RussianOnlyForExactlyRuRu) {
  SmallProject project;
  publish(project.g.snapshot);
  testing::set_locale(*state, GetParam());
  open();
  const bool russian = std::string(GetParam()) == "ru-RU";
  // Each heading is compared with the flag instead of just being looked for, so a map showing both
  // languages, or neither, fails.
  EXPECT_EQ(shows("АРХИТЕКТУРА"), russian);
  EXPECT_EQ(shows("ARCHITECTURE"), !russian);
  // No file is active here, so the map shows the notice that asks for one, in whichever language
  // the locale selects.
  EXPECT_EQ(shows(std::string(map_text(MapText::SelectFileTitle, russian))), true);
  EXPECT_EQ(shows(std::string(map_text(MapText::HintPlain, russian))), true);
  EXPECT_EQ(shows("Контекст"), russian);
  EXPECT_TRUE(shows("API"));
}

// Only the first value is the exact match. A bare language code and a lower-case region must both
// give English, as the English locales do.
INSTANTIATE_TEST_SUITE_P(Locales, ArchMapLocale,
                         ::testing::Values("ru-RU", "ru", "ru-ru", "en-US", "en"));

// Walks one open window through three notices. It starts without a graph, which is why it uses the
// plain fixture, and each later graph is published into the running map and then drawn by
// refresh().
TEST_F(MapWindowTest, NoticesForAnEmptyGraphAnUnselectedFileAndSafeMode) {
  open();
  EXPECT_TRUE(shows("The graph has not been built for the current project yet"));
  EXPECT_TRUE(shows("0 / 0"));

  SmallProject project;
  publish(project.g.snapshot);
  refresh();
  EXPECT_TRUE(shows("Select a file in the explorer to inspect its architecture chain"));
  EXPECT_FALSE(shows("The graph has not been built for the current project yet"));

  // 1,300 nodes and 2,500 edges in the full map.
  testing::GraphBuilder big;
  // Each of the 100 files brings itself and 12 functions, so there are 100 * 13 = 1300 nodes.
  for (int i = 0; i < 100; ++i) {
    std::string path = "m" + std::to_string(i) + ".ts";
    big.file(path);
    for (int k = 0; k < 12; ++k) big.function("f" + std::to_string(k), path);
  }
  // Tops up whatever edges the builder already holds to exactly 2500. The remainders keep both
  // ends below 1300 and make the same graph on every run: edge 1200 would join 600 and 1.
  while (big.snapshot.edges.size() < 2500) {
    const auto n = static_cast<std::uint32_t>(big.snapshot.edges.size());
    big.edge((n * 7) % 1300, (n * 13 + 1) % 1300);
  }
  publish(big.snapshot, false);
  refresh();
  window->click(window->find_by_text("Full map")->center());
  window->click(window->find_by_text("Open full map")->center());
  EXPECT_TRUE(shows("Graph is too large for full interactive rendering"));
  EXPECT_TRUE(shows(map_text(MapText::SafeModeBody, false, 1300, 2500)));
  EXPECT_TRUE(shows("Wheel: zoom, drag: pan, safe mode active"));
  // The test never chose a filter; safe mode imposes this one. Of the 1300 nodes only the 100
  // files are left to draw.
  EXPECT_EQ(map().frame().effective_filter(), ArchLayerFilter::Files);
  EXPECT_EQ(map().frame().visible_ids().size(), 100u);
}

}  // namespace
}  // namespace vy::app
