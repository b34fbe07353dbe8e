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
  const bool resized = viewport_->size != bounds.size;
  viewport_->size = bounds.size;
  viewport_->frame = window.frame_count();
  // Asked for by a task run once this frame is painted, never from inside its paint.
  auto ask_for_frame = [&] { app.executor().post([map = map_](ui::App& a) { a.notify(map); }); };
  if (!viewport_->check) {
    if (resized && viewport_->follow_size) ask_for_frame();
    return;
  }
  const bool stale = viewport_->check->fitted_for != bounds.size;
  viewport_->check.reset();
  if (!stale) return;
  viewport_->refit = true;
  ask_for_frame();
}

}  // namespace vy::app
