// The map's view in headless windows over the sync's own spiral layout: on opening, on a mode
// switch and on the reset every card lies inside the area where the cards are seen (where no zoom
// fits them, the selected card is in its middle at the smallest zoom), none is drawn under the
// inspector beside it; a safe-mode map draws its slice of File cards in view below its notice, in
// rows that flow again to fill a board of another size; a title wider than its card ends in "…"
// inside it; the Russian inspector at 1024 × 700 keeps its edge labels clear of the node lines
// beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/components/arch_map/map_window_fixture.h"

namespace vy::app {
namespace {

using testing::GraphBuilder;
using testing::MapWindowTest;

using ShownCards = std::vector<std::pair<std::string, ui::Bounds>>;

// Wholly inside, with half a pixel for the cards' whole-pixel placing.
bool inside(const ui::Bounds& r, const ui::Bounds& area) {
  return r.left() >= area.left() - 0.5f && r.top() >= area.top() - 0.5f &&
         r.right() <= area.right() + 0.5f && r.bottom() <= area.bottom() + 0.5f;
}

std::string describe(const ui::Bounds& r) {
  return std::to_string(r.left()) + "," + std::to_string(r.top()) + " " +
         std::to_string(r.size.width) + "x" + std::to_string(r.size.height);
}

// A hub file and `files` files whose functions reference the hub's: the hub's context slice holds
// every one of the 4 + 4 × files nodes.
GraphSnapshot hub_project(int files) {
  GraphBuilder g;
  const std::uint32_t hub = g.file("src/hub.ts");
  std::vector<std::uint32_t> targets;
  for (int k = 0; k < 3; ++k) {
    targets.push_back(g.function("hubFunctionNumber" + std::to_string(k), "src/hub.ts"));
    g.edge(hub, targets.back(), EdgeKind::Contains);
  }
  for (int f = 0; f < files; ++f) {
    const std::string path = "src/feature" + std::to_string(f) + "/module.ts";
    const std::uint32_t file = g.file(path);
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t fn =
          g.function("feature" + std::to_string(f) + "Handler" + std::to_string(k), path);
      g.edge(file, fn, EdgeKind::Contains);
      g.edge(fn, targets[static_cast<std::size_t>(k)]);
    }
  }
  return g.snapshot;
}

// `files` files of six nodes (the File, four functions and the import of the file before), each
// File importing the file before it as the indexer links them.
GraphSnapshot chain_of_files(int files) {
  GraphBuilder g;
  std::uint32_t previous = 0;
  for (int f = 0; f < files; ++f) {
    const std::string path = "src/m" + std::to_string(f) + ".ts";
    const std::uint32_t file = g.file(path);
    for (int k = 0; k < 4; ++k) {
      g.edge(file, g.function("f" + std::to_string(f) + "_" + std::to_string(k), path),
             EdgeKind::Contains);
    }
    g.edge(file, g.import("./m" + std::to_string(f == 0 ? 0 : f - 1), path), EdgeKind::Imports);
    if (f > 0) g.edge(file, previous, EdgeKind::Imports);
    previous = file;
  }
  return g.snapshot;
}

struct FitCase {
  ui::Size window;
  int files;  // of the hub project
  bool fits;  // whether the cards' box fits the area at some zoom (across and down)
};

class MapFit : public MapWindowTest, public ::testing::WithParamInterface<FitCase> {
 protected:
  // Every card wholly inside the cards' area, at a zoom the fit may take; when the box fits at no
  // zoom, the smallest zoom with the selected card in the middle. No card drawn under the
  // inspector either way.
  void expect_fitted(const std::string& when) {
    const FitCase& c = GetParam();
    auto area = window->find_by_id("arch-map-cards-area");
    ASSERT_TRUE(area) << when;
    auto inspector = window->find_by_id("arch-map-inspector");
    if (inspector) {
      // However narrow the map, the board keeps half of its width beside the inspector.
      auto board = window->find_by_id("arch-map-board-scroll");
      ASSERT_TRUE(board) << when;
      EXPECT_GE(board->bounds.size.width + 12, inspector->bounds.size.width) << when;
    }
    const ShownCards cards = shown_cards();
    ASSERT_EQ(cards.size(), static_cast<std::size_t>(4 + 4 * c.files)) << when;
    EXPECT_LE(map().zoom, 1.0f) << when;
    EXPECT_GE(map().zoom, 0.6f) << when;
    if (!c.fits) {
      // Along an axis the cards' box does not fit, the selected card is in the middle; along the
      // other the box is in view.
      EXPECT_FLOAT_EQ(map().zoom, 0.6f) << when;
      ui::Bounds box = cards.front().second;
      for (const auto& [label, rect] : cards) {
        const float right = std::max(box.right(), rect.right());
        const float bottom = std::max(box.bottom(), rect.bottom());
        box.origin = {std::min(box.left(), rect.left()), std::min(box.top(), rect.top())};
        box.size = {right - box.left(), bottom - box.top()};
      }
      const auto hub = std::find_if(cards.begin(), cards.end(),
                                    [](const auto& e) { return e.first == "hub.ts"; });
      ASSERT_NE(hub, cards.end());
      const ui::Point centre{hub->second.left() + hub->second.size.width / 2,
                             hub->second.top() + hub->second.size.height / 2};
      if (box.size.width > area->bounds.size.width - 32) {
        EXPECT_NEAR(centre.x, area->center().x, 1) << when;
      } else {
        EXPECT_TRUE(box.left() >= area->bounds.left() && box.right() <= area->bounds.right())
            << when;
      }
      if (box.size.height > area->bounds.size.height - 32) {
        EXPECT_NEAR(centre.y, area->center().y, 1) << when;
      } else {
        EXPECT_TRUE(box.top() >= area->bounds.top() && box.bottom() <= area->bounds.bottom())
            << when;
      }
    }
    for (const auto& [label, rect] : cards) {
      // What the board draws of the card: the part inside its area.
      const ui::Bounds drawn = rect.intersect(area->bounds);
      if (inspector) {
        EXPECT_FALSE(drawn.overlaps(inspector->bounds)) << when << ": " << label;
      }
      if (!c.fits) continue;
      EXPECT_TRUE(inside(rect, area->bounds)) << when << ": " << label << " at " << describe(rect)
                                              << " outside " << describe(area->bounds);
      EXPECT_TRUE(within(label, "arch-map-cards-area")) << when << ": " << label;
    }
  }
};

TEST_P(MapFit, TheViewIsFittedToTheCardsOnOpeningOnAModeSwitchAndOnTheReset) {
  publish(hub_project(GetParam().files), false);
  testing::set_active_file(*state, "src/hub.ts");
  open(GetParam().window);
  ASSERT_TRUE(window->find_by_id("arch-map-inspector"));  // the hub's File node is selected
  expect_fitted("on opening");

  // Zoomed in and panned away, as a user leaves it: the reset fits again.
  view.update(t.app(), [](ArchMapView& v, ui::Context<ArchMapView>& cx) {
    v.zoom = 1.6f;
    v.pan = {700, 500};
    cx.notify();
  });
  settle();
  auto area = window->find_by_id("arch-map-cards-area");
  ASSERT_TRUE(area);
  std::size_t out_of_view = 0;
  for (const auto& [label, rect] : shown_cards()) out_of_view += inside(rect, area->bounds) ? 0 : 1;
  ASSERT_GT(out_of_view, 0u);
  window->click(center_of("arch-map-reset"));
  expect_fitted("after the reset");

  window->click(window->find_by_text("Full map")->center());
  window->click(window->find_by_text("Open full map")->center());
  ASSERT_EQ(map().mode, ArchMapMode::FullMap);
  expect_fitted("in the full map");

  window->click(window->find_by_text("Context")->center());
  expect_fitted("back in the context map");
}

INSTANTIATE_TEST_SUITE_P(Sizes, MapFit,
                         ::testing::Values(FitCase{{1024, 700}, 3, true},
                                           FitCase{{1440, 900}, 6, true},
                                           FitCase{{1024, 700}, 6, false},
                                           // The centre column of a 1024 × 700 window.
                                           FitCase{{480, 620}, 0, false}));

class SafeModeSlice : public MapWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SafeModeSlice, DrawsItsFileCardsInViewBelowItsNotice) {
  const bool with_active_file = GetParam();
  publish(chain_of_files(500), false);
  if (with_active_file) testing::set_active_file(*state, "src/m250.ts");
  open();
  window->click(window->find_by_text("Full map")->center());
  window->click(window->find_by_text("Open full map")->center());
  ASSERT_TRUE(map().frame().safe_mode());

  // The slice: 180 File cards (grown along the imports from the active file when there is one).
  const ShownCards cards = shown_cards();
  ASSERT_EQ(cards.size(), MAX_VISIBLE_NODES);
  for (const CardPicture& card : map().board_picture()->cards) {
    EXPECT_EQ(card.kind_label, "File") << card.label;
  }

  // The notice stands above the cards' area, and the area shows cards.
  auto notice = window->find_by_text("Graph is too large for full interactive rendering");
  auto area = window->find_by_id("arch-map-cards-area");
  ASSERT_TRUE(notice && area);
  EXPECT_LE(notice->bounds.bottom(), area->bounds.top());
  std::size_t in_view = 0;
  for (const auto& [label, rect] : cards) in_view += inside(rect, area->bounds) ? 1 : 0;
  EXPECT_GE(in_view, 20u);
  EXPECT_FLOAT_EQ(map().zoom, 0.6f);  // 180 cards fit at no zoom: the smallest

  const ui::Point middle = area->center();
  if (with_active_file) {
    // The selected file's card in the middle.
    const auto m250 = std::find_if(cards.begin(), cards.end(),
                                   [](const auto& c) { return c.first == "m250.ts"; });
    ASSERT_NE(m250, cards.end());
    EXPECT_NEAR(m250->second.left() + m250->second.size.width / 2, middle.x, 1);
    EXPECT_NEAR(m250->second.top() + m250->second.size.height / 2, middle.y, 1);
  }

  // A wheel step in draws the cards larger.
  const float width = cards.front().second.size.width;
  window->scroll_wheel(middle, {0, 1});
  EXPECT_GT(shown_cards().front().second.size.width, width);
}

INSTANTIATE_TEST_SUITE_P(Focus, SafeModeSlice, ::testing::Bool());

// The slice's rows fill the board they are drawn on: when the window changes size the cards flow
// again into rows as wide as the new board and the view is fitted to them, no card of a row in
// view cut at either side, the rows in view full, the active file's card in view.
TEST_F(MapWindowTest, TheSafeModeSliceFlowsIntoTheBoardItIsFittedToAndStaysPutOtherwise) {
  publish(chain_of_files(500), false);
  testing::set_active_file(*state, "src/m250.ts");
  open();
  window->click(window->find_by_text("Full map")->center());
  window->click(window->find_by_text("Open full map")->center());
  settle();
  // Where the focus's card stands in the cards' area.
  auto focus_place = [&]() -> std::optional<ui::Point> {
    auto area = window->find_by_id("arch-map-cards-area");
    for (const auto& [label, rect] : shown_cards()) {
      if (label == "m250.ts" && area) {
        return ui::Point{rect.left() - area->bounds.left(), rect.top() - area->bounds.top()};
      }
    }
    return std::nullopt;
  };
  for (const ui::Size size : {ui::Size{1024, 700}, ui::Size{1440, 900}}) {
    const std::string at = std::to_string(static_cast<int>(size.width)) + " x " +
                           std::to_string(static_cast<int>(size.height));
    // A board of another size moves no card: the rows stay as they were fitted until the reset.
    const std::optional<ui::Point> before = focus_place();
    window->resize(size);
    settle();
    const std::optional<ui::Point> after = focus_place();
    ASSERT_TRUE(before && after) << at;
    EXPECT_NEAR(after->x, before->x, 0.5f) << at;
    EXPECT_NEAR(after->y, before->y, 0.5f) << at;
    window->click(window->find_by_id("arch-map-reset")->center());
    settle();
    settle();
    auto area = window->find_by_id("arch-map-cards-area");
    ASSERT_TRUE(area) << at;
    const ui::Bounds& a = area->bounds;
    const ShownCards cards = shown_cards();
    ASSERT_EQ(cards.size(), MAX_VISIBLE_NODES) << at;
    std::size_t whole = 0;
    for (const auto& [label, rect] : cards) {
      const bool down = rect.top() >= a.top() - 0.5f && rect.bottom() <= a.bottom() + 0.5f;
      const bool across = rect.left() >= a.left() - 0.5f && rect.right() <= a.right() + 0.5f;
      if (down) {
        EXPECT_TRUE(across) << at << ": " << label << " " << describe(rect);
      }
      whole += down && across;
      if (label == "m250.ts") {
        EXPECT_TRUE(inside(rect, a)) << at << ": " << describe(rect);
      }
    }
    // Cards of 80 to 86 px at the smallest zoom, 9 px apart, rows 61 px apart.
    const auto per_row = static_cast<std::size_t>((a.size.width + 7) / (86.2f + 9));
    const auto rows = static_cast<std::size_t>((a.size.height + 9) / 61);
    EXPECT_GE(whole, (per_row - 1) * (rows - 1)) << at << " on " << describe(a);
  }
}

// A press on a card of the safe-mode slice other than its focus moves the slice's focus to it and
// so changes the slice; the pressed card stays where it was drawn, under the pointer, whatever the
// window's size and whether the inspector opens beside the board or not, and a second press at
// the same point goes to the same card.
TEST_F(MapWindowTest, APressOnASliceCardLeavesItUnderThePointer) {
  publish(chain_of_files(500), false);
  testing::set_active_file(*state, "src/m250.ts");
  for (const ui::Size size : {ui::Size{1024, 700}, ui::Size{1920, 1080}}) {
    for (const bool inspector : {true, false}) {
      const std::string at = std::to_string(static_cast<int>(size.width)) + " x " +
                             std::to_string(static_cast<int>(size.height)) +
                             (inspector ? ", inspector" : ", no inspector");
      open(size);
      view.update(t.app(), [&](ArchMapView& v, ui::Context<ArchMapView>& cx) {
        v.show_inspector = inspector;
        cx.notify();
      });
      window->click(window->find_by_text("Full map")->center());
      window->click(window->find_by_text("Open full map")->center());
      settle();
      ASSERT_TRUE(map().frame().safe_mode()) << at;
      auto place_of = [&](const std::string& label) -> std::optional<ui::Bounds> {
        for (const auto& [name, rect] : shown_cards()) {
          if (name == label) return rect;
        }
        return std::nullopt;
      };
      if (inspector) {
        // The focus's card selected: the inspector stands beside the board.
        const std::optional<ui::Bounds> focus = place_of("m250.ts");
        ASSERT_TRUE(focus) << at;
        if (!window->find_by_id("arch-map-inspector")) {
          window->click({focus->left() + 20, focus->top() + 20});
          settle();
        }
        ASSERT_TRUE(window->find_by_id("arch-map-inspector")) << at;
      }
      auto area = window->find_by_id("arch-map-cards-area");
      ASSERT_TRUE(area) << at;
      // Cards in view, from the first to the last, whose press changes the slice the most at the
      // ends; each chosen among the cards in view at its turn.
      for (int turn = 0; turn < 4; ++turn) {
        std::vector<std::pair<std::string, ui::Bounds>> in_view;
        for (const auto& [label, rect] : shown_cards()) {
          if (label != "m250.ts" && inside(rect, area->bounds)) in_view.emplace_back(label, rect);
        }
        ASSERT_GE(in_view.size(), 4u) << at;
        const std::size_t pick = turn == 3 ? in_view.size() - 1 : turn * in_view.size() / 3;
        const std::string label = in_view[pick].first;
        const ui::Bounds before = in_view[pick].second;
        const ShownCards cards_before = shown_cards();
        const ui::Point point{before.left() + before.size.width / 2,
                              before.top() + before.size.height / 2};
        window->click(point);
        settle();
        ASSERT_TRUE(map().selected_node) << at << ": " << label;
        const std::uint32_t selected = *map().selected_node;
        const std::optional<ui::Bounds> after = place_of(label);
        ASSERT_TRUE(after) << at << ": " << label;
        EXPECT_NEAR(after->left(), before.left(), 1) << at << ": " << label;
        EXPECT_NEAR(after->top(), before.top(), 1) << at << ": " << label;
        // Every card the slice held before and holds now stands where it stood.
        std::size_t kept = 0, moved = 0;
        for (const auto& [name, rect] : shown_cards()) {
          for (const auto& [old_name, old_rect] : cards_before) {
            if (old_name != name) continue;
            ++kept;
            if (std::abs(old_rect.left() - rect.left()) > 1 ||
                std::abs(old_rect.top() - rect.top()) > 1) {
              ++moved;
            }
          }
        }
        EXPECT_EQ(moved, 0u) << at << ": " << label << ", of " << kept;
        if (turn == 0) {
          EXPECT_LT(kept, MAX_VISIBLE_NODES) << at << ": the press changed the slice";
        }
        // The second press at the same point goes to the same card: it deselects it.
        window->click(point);
        settle();
        EXPECT_FALSE(map().selected_node) << at << ": " << label;
        const std::optional<ui::Bounds> again = place_of(label);
        ASSERT_TRUE(again) << at << ": " << label;
        EXPECT_NEAR(again->left(), before.left(), 1) << at << ": " << label;
        EXPECT_NEAR(again->top(), before.top(), 1) << at << ": " << label;
        // And a third selects it again.
        window->click(point);
        settle();
        EXPECT_EQ(map().selected_node, std::optional(selected)) << at << ": " << label;
      }
      window.reset();
    }
  }
}

TEST_F(MapWindowTest, ATitleWiderThanItsCardEndsInAnEllipsisInsideIt) {
  const std::string title = "isMutatingArrayMethodCalledWithAVeryLongName";
  GraphBuilder g;
  const std::uint32_t file = g.file("src/array.ts");
  g.edge(file, g.function(title, "src/array.ts"), EdgeKind::Contains);
  publish(g.snapshot);
  testing::set_active_file(*state, "src/array.ts");
  open();
  ui::Bounds card;
  for (const auto& [label, rect] : shown_cards()) {
    if (label == title) card = rect;
  }
  ASSERT_FALSE(card.empty());
  std::string painted;
  float right = 0;
  for (const ui::Primitive& p : window->window().scene().primitives) {
    const auto* run = std::get_if<ui::TextPrim>(&p);
    // The label's line: the card's first text line, below its 8 px padding.
    if (!run || !card.contains(run->origin) || run->origin.y > card.top() + 12) continue;
    const std::string& line = run->line->text();
    painted += line.substr(run->start, std::min(run->end, line.size()) - run->start);
    right = std::max(right, run->origin.x + run->line->x_for_index(run->end) -
                                run->line->x_for_index(run->start));
  }
  ASSERT_TRUE(painted.ends_with("…")) << painted;
  EXPECT_GT(painted.size(), 8u) << painted;
  EXPECT_TRUE(title.starts_with(painted.substr(0, painted.size() - 3))) << painted;
  EXPECT_LE(right, card.right() - 12 + 0.5f);
}

TEST_F(MapWindowTest, TheRussianInspectorKeepsItsEdgeLabelsClearOfItsNodeLinesAt1024By700) {
  GraphBuilder g;
  const std::string path = "src/selection/collect_selection_record.ts";
  const std::uint32_t file = g.file(path);
  const std::uint32_t target = g.function("collectSelectionRecord", path);
  g.edge(file, target, EdgeKind::Contains);
  const EdgeKind kinds[] = {EdgeKind::References, EdgeKind::MutatesState, EdgeKind::Instantiates,
                            EdgeKind::Imports};
  for (int i = 0; i < 4; ++i) {
    const std::string caller_path =
        "src/components/inspector/relation_rows_" + std::to_string(i) + ".ts";
    const std::uint32_t caller_file = g.file(caller_path);
    const std::uint32_t caller =
        g.function("buildInspectorRelationRowNumber" + std::to_string(i), caller_path);
    g.edge(caller_file, caller, EdgeKind::Contains);
    g.edge(caller, target, kinds[i]);
  }
  testing::set_locale(*state, "ru-RU");
  publish(g.snapshot);
  testing::set_active_file(*state, path);
  open({1024, 700});
  view.update(t.app(), [&](ArchMapView& v, ui::Context<ArchMapView>& cx) {
    v.select_node(target);
    cx.notify();
  });
  auto inspector = window->find_by_id("arch-map-inspector-scroll");
  ASSERT_TRUE(inspector);
  ASSERT_TRUE(within("Меняет состояние", "arch-map-inspector-scroll"));

  std::vector<ui::ElementInfo> texts;
  const std::vector<std::string> all = window->all_texts();
  for (const std::string& s : std::set<std::string>(all.begin(), all.end())) {
    for (const ui::ElementInfo& e : window->find_all_by_text(s)) {
      if (inspector->bounds.contains(e.center())) texts.push_back(e);
    }
  }
  for (const ui::ElementInfo& e : texts) {
    EXPECT_LE(e.bounds.right(), inspector->bounds.right() + 0.5f) << e.text;
  }
  for (const char* label : {"Ссылается", "Меняет состояние", "Создаёт", "Импортирует"}) {
    std::size_t rows = 0;
    for (const ui::ElementInfo& e : texts) {
      if (e.text != label) continue;
      ++rows;
      for (const ui::ElementInfo& other : texts) {
        if (&other == &e || other.text == label) continue;
        EXPECT_FALSE(other.bounds.overlaps(e.bounds))
            << "\"" << other.text << "\" " << describe(other.bounds) << " runs into \"" << label
            << "\" " << describe(e.bounds);
      }
    }
    EXPECT_EQ(rows, 1u) << label;
  }
}

}  // namespace
}  // namespace vy::app
