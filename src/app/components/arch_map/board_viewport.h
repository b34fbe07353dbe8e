#pragma once
// What the map knows of its board between frames: the size of the area the cards are seen in, as
// the last frame that showed the board laid it out. A fit of the view needs that size, which only
// layout knows: the frame that opens the map measures the area, and when a fit waits for it that
// frame asks for the next one (once it is painted), which fits.

#include <cstdint>
#include <memory>
#include <optional>

#include "ui/ui.h"

namespace vy::app {

struct BoardViewport {
  ui::Size size;
  std::optional<std::uint64_t> frame;  // the frame that measured it
  // Left by a render that fitted the view, with the size it fitted for, or that could not fit yet
  // (no size): the next measure asks for a fit again unless it finds that size.
  struct Check {
    std::optional<ui::Size> fitted_for;
  };
  std::optional<Check> check;
  bool refit = false;  // the last measure asked for a fit again

  // Whether the size was measured in the frame before `current_frame`: the board has been on
  // screen since.
  bool measured_before(std::uint64_t current_frame) const {
    return frame && *frame + 1 == current_frame;
  }
};

// Fills its parent and measures it at each prepaint, asking the map for a frame when a fit waits
// for the measure or was made for another size; paints nothing.
class BoardViewportProbe : public ui::CustomElement {
 public:
  BoardViewportProbe(std::shared_ptr<BoardViewport> viewport, ui::EntityId map)
      : viewport_(std::move(viewport)), map_(map) {}

 protected:
  void request_layout(ui::Window&, ui::App&) override;
  void prepaint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) override;
  void paint(const ui::Bounds&, ui::Window&, ui::App&) override {}

 private:
  std::shared_ptr<BoardViewport> viewport_;
  ui::EntityId map_;
};

}  // namespace vy::app
