#pragma once
// The board's content (connector pieces and node cards) as a view of its own, so that a frame in
// which only the pan changed keeps its elements and their layout: the map moves the layer that
// holds it and renders it again only when its picture changes.

#include <cstdint>
#include <functional>
#include <memory>

#include "app/components/arch_map/board_picture.h"
#include "ui/ui.h"

namespace vy::app {

class BoardLayerView {
 public:
  // A left press on a card: its id, its place on the canvas before the pan, and the extent origin
  // and board scale of the frame that drew it.
  using CardPress =
      std::function<void(std::uint32_t node_id, ui::Point card_base, ui::Point extent_min,
                         float board_scale, const ui::MouseDownEvent& e, ui::App& app)>;

  std::shared_ptr<const BoardPicture> picture;
  CardPress on_card_press;

  ui::AnyElement render(ui::Window& window, ui::Context<BoardLayerView>& cx);
};

}  // namespace vy::app
