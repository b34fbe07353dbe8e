#pragma once
// The board's content (connector pieces and node cards) as views of their own, so that a frame in
// which only the pan changed keeps its elements and their layout: the map moves the layer that
// holds them and renders it again only when its picture changes. While a node is dragged its card
// is drawn by the layer itself between two runs of the other cards, each a view that is kept while
// it draws the same cards: a drag step builds and lays out one card, not all of them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/components/arch_map/board_picture.h"
#include "ui/ui.h"

namespace vy::app {

// A left press on a card: its id, its place on the canvas before the pan, and the extent origin
// and board scale of the frame that drew it.
using CardPress =
    std::function<void(std::uint32_t node_id, ui::Point card_base, ui::Point extent_min,
                       float board_scale, const ui::MouseDownEvent& e, ui::App& app)>;

// The cards [begin, end) of a picture, in their order.
class CardRunView {
 public:
  // Its fields never change: a new run is a new view.
  static constexpr bool kept_on_refresh = true;
  std::shared_ptr<const BoardPicture> picture;
  std::size_t begin = 0, end = 0;
  CardPress on_card_press;

  ui::AnyElement render(ui::Window& window, ui::Context<CardRunView>& cx);
};

class BoardLayerView {
 public:
  // Its fields never change: a new picture is a new view.
  static constexpr bool kept_on_refresh = true;
  std::shared_ptr<const BoardPicture> picture;
  std::optional<std::size_t> moving;  // the card drawn here, between the two runs
  ui::Entity<CardRunView> before, after;
  CardPress on_card_press;

  ui::AnyElement render(ui::Window& window, ui::Context<BoardLayerView>& cx);
};

// The layer across frames: a new picture (or another dragged node) gets a new layer view, whose
// runs keep their views where they draw the same cards as before.
class BoardLayer {
 public:
  // The layer view that draws the picture with the card of `moving` on its own.
  ui::Entity<BoardLayerView> show(ui::App& app, std::shared_ptr<const BoardPicture> picture,
                                  std::optional<std::uint32_t> moving, const CardPress& press);
  const BoardPicture* picture() const { return picture_.get(); }
  ui::EntityId id() const { return layer_.id(); }
  std::pair<ui::EntityId, ui::EntityId> run_ids() const {
    return {before_.view.id(), after_.view.id()};
  }

 private:
  struct Run {
    ui::Entity<CardRunView> view;
    std::shared_ptr<const BoardPicture> picture;
    std::size_t begin = 0, end = 0;
  };
  void keep_or_make(ui::App& app, Run& run, std::size_t begin, std::size_t end,
                    const CardPress& press);

  std::shared_ptr<const BoardPicture> picture_;
  std::optional<std::uint32_t> moving_;
  ui::Entity<BoardLayerView> layer_;
  Run before_, after_;
};

}  // namespace vy::app
