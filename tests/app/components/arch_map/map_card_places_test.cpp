// The board over a 500-node workspace laid out on the sync's spiral: after a sync no two drawn
// cards cover one another, at any zoom, and a card the user dropped stays where it was dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/components/arch_map/map_window_fixture.h"

namespace vy::app {
namespace {

using testing::MapWindowTest;

std::vector<std::pair<std::uint32_t, std::uint32_t>> covering_pairs(const BoardPicture& picture) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  const auto& cards = picture.cards;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    for (std::size_t j = i + 1; j < cards.size(); ++j) {
      if (!cards[i].rect.intersect(cards[j].rect).empty())
        out.emplace_back(cards[i].id, cards[j].id);
    }
  }
  return out;
}

class MapCardPlaces : public MapWindowTest {
 protected:
  // `files` files of ten nodes (the File, six functions, a class, a component and a table), in
  // the full map.
  void open_files(int files) {
    for (int f = 0; f < files; ++f) {
      const std::string path = "src/mod" + std::to_string(f) + ".ts";
      const std::uint32_t file = g.file(path);
      for (int k = 0; k < 6; ++k) {
        g.edge(file, g.function("handle" + std::to_string(f) + "_" + std::to_string(k), path),
               EdgeKind::Contains);
      }
      g.edge(file, g.symbol(NodeKindTag::Class, "Store" + std::to_string(f), path),
             EdgeKind::Contains);
      g.edge(file, g.symbol(NodeKindTag::UiComponent, "Panel" + std::to_string(f), path),
             EdgeKind::Contains);
      g.edge(file, g.symbol(NodeKindTag::DbModel, "items" + std::to_string(f), path),
             EdgeKind::Contains);
      if (f > 0) g.edge(file, file - 10, EdgeKind::Imports);
    }
    publish(g.snapshot, false);
    open();
    view.update(t.app(), [](ArchMapView& v, ui::Context<ArchMapView>& cx) {
      v.confirm_full_map();
      cx.notify();
    });
    refresh();
  }
  const BoardPicture& picture() { return *map().board_picture(); }
  // The labels of two cards that lie wholly in view, in board order.
  std::pair<std::string, std::string> two_cards_in_view() {
    std::vector<std::string> out;
    for (const CardPicture& c : picture().cards) {
      if (c.rect.right() < 1380 && c.rect.bottom() < 750) out.push_back(c.label);
    }
    EXPECT_GE(out.size(), 2u);
    out.resize(2);
    return {out[0], out[1]};
  }
  void set_zoom(float zoom) {
    view.update(t.app(), [&](ArchMapView& v, ui::Context<ArchMapView>& cx) {
      v.zoom = zoom;
      cx.notify();
    });
    refresh();
  }
  testing::GraphBuilder g;
};

TEST_F(MapCardPlaces, NoTwoVisibleCardsCoverOneAnotherAfterASyncAtAnyZoom) {
  open_files(50);
  ASSERT_EQ(map().frame().scoped().nodes.size(), 500u);
  ASSERT_EQ(picture().cards.size(), MAX_VISIBLE_NODES);
  {
    // The spiral alone stacks them.
    auto layout = state->map_layout.read();
    std::size_t stacked = 0;
    for (std::size_t i = 0; i + 1 < 40; ++i) {
      stacked += std::abs(layout->nodes[i].x - layout->nodes[i + 1].x) < 60;
    }
    EXPECT_GT(stacked, 0u);
  }
  const std::uint64_t builds = map().card_places().builds();
  for (float zoom : {0.35f, 0.8f, 1.0f, 1.4f, 1.8f}) {
    set_zoom(zoom);
    EXPECT_TRUE(covering_pairs(picture()).empty()) << "zoom " << zoom;
  }
  EXPECT_EQ(map().card_places().builds(), builds) << "zooming works nothing out again";

  // A new sync of the same snapshot places every card where it stood.
  const BoardPicture before = picture();
  publish(g.snapshot, false);
  refresh();
  EXPECT_GT(map().card_places().builds(), builds);
  EXPECT_EQ(picture().cards, before.cards);
}

// With every node on the board (a press changes the selection, not the cards), so the drop is
// the only change.
TEST_F(MapCardPlaces, ADroppedCardStaysWhereItWasDroppedAndTheOthersMakeRoom) {
  open_files(15);
  ASSERT_EQ(picture().cards.size(), 150u);
  const auto [moved, target] = two_cards_in_view();
  const ui::Point from = card(moved);
  const ui::Point onto = card(target);
  window->mouse_move(from);
  window->mouse_down(from);
  window->mouse_move({(from.x + onto.x) / 2, (from.y + onto.y) / 2}, true);
  window->mouse_move(onto, true);
  window->mouse_up(onto);
  std::uint32_t dropped = 0;
  for (const CardPicture& c : picture().cards) {
    if (c.label == moved) dropped = c.id;
  }
  ui::Point place;
  {
    auto layout = state->map_layout.read();
    ASSERT_TRUE(layout->find(dropped)->placed_by_user);
    place = {layout->find(dropped)->x, layout->find(dropped)->y};
  }
  EXPECT_NEAR(card(moved).x, onto.x, 1);
  EXPECT_NEAR(card(moved).y, onto.y, 1);
  EXPECT_FALSE(covering_pairs(picture()).empty()) << "dropped onto " << target;

  publish(g.snapshot, false);
  refresh();
  {
    auto layout = state->map_layout.read();
    EXPECT_EQ((ui::Point{layout->find(dropped)->x, layout->find(dropped)->y}), place);
  }
  const BoardPicture& p = picture();
  for (const CardPicture& c : p.cards) {
    if (c.id != dropped) continue;
    // Drawn at its own layout place, not a separated one.
    EXPECT_NEAR(c.rect.left(), BOARD_MARGIN_X + p.board_scale * (place.x - p.extent_min.x), 0.01f);
    EXPECT_NEAR(c.rect.top(), BOARD_MARGIN_Y + p.board_scale * (place.y - p.extent_min.y), 0.01f);
  }
  EXPECT_TRUE(covering_pairs(p).empty()) << target << " made room";
}

}  // namespace
}  // namespace vy::app
