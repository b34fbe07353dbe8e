#include "app/components/arch_map/board_viewport.h"

namespace vy::app {

void BoardViewportProbe::request_layout(ui::Window&, ui::App&) {
  style.layout.position = ui::Position::Absolute;
  style.layout.inset.top = ui::px(0);
  style.layout.inset.left = ui::px(0);
  style.layout.width = ui::pct(100);
  style.layout.height = ui::pct(100);
}

void BoardViewportProbe::prepaint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) {
  viewport_->size = bounds.size;
  viewport_->frame = window.frame_count();
  if (!viewport_->check) return;
  const bool stale = viewport_->check->fitted_for != bounds.size;
  viewport_->check.reset();
  if (!stale) return;
  viewport_->refit = true;
  // Asked for by a task run once this frame is painted, never from inside its paint.
  app.executor().post([map = map_](ui::App& a) { a.notify(map); });
}

}  // namespace vy::app
