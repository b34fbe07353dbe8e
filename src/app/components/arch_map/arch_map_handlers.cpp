// What the map's controls, cards, board and dialog do to the view. Each handler changes view
// fields (the node drag also the layout, the assistant button the state); the listeners that call
// them ask for the redraws.
#include <algorithm>

#include "app/components/arch_map/arch_map_view.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/map_texts.h"
#include "app/state/document_ops.h"
#include "app/state/workspace_ops.h"

namespace vy::app {

float clamp_zoom(float zoom) {
  return std::min(ZOOM_MAX, std::max(ZOOM_MIN, zoom));
}

void ArchMapView::zoom_step(float step) {
  zoom = clamp_zoom(zoom + step);
}

void ArchMapView::on_wheel(const ui::ScrollWheelEvent& e) {
  // The framework's positive y is a wheel turned away from the user; the map zooms out when the
  // wheel turns towards the user (downwards) and in when it turns away.
  float dy = -e.delta.y;
  if (e.in_lines) dy *= WHEEL_LINE_HEIGHT;
  if (std::abs(dy) < WHEEL_DEAD_ZONE) return;
  // One step per event, however far the wheel turned.
  zoom = clamp_zoom(dy > 0 ? zoom - WHEEL_ZOOM_STEP : zoom + WHEEL_ZOOM_STEP);
}

void ArchMapView::reset_view() {
  zoom = 1.0f;
  pan = {0, 0};
  request_fit();
}

void ArchMapView::set_map_mode(ArchMapMode requested) {
  if (requested == ArchMapMode::FullMap && mode == ArchMapMode::Context) {
    full_map_confirm_open = true;
    return;
  }
  mode = requested;
  reset_view();
  full_map_confirm_open = false;
}

void ArchMapView::confirm_full_map() {
  mode = ArchMapMode::FullMap;
  full_map_confirm_open = false;
  reset_view();
}

void ArchMapView::cancel_full_map() {
  full_map_confirm_open = false;
}

void ArchMapView::set_layer_filter(ArchLayerFilter filter) {
  layer_filter = filter;
}

void ArchMapView::toggle_panel(bool ArchMapView::*flag) {
  this->*flag = !(this->*flag);
}

void ArchMapView::select_node(std::uint32_t node_id) {
  selected_node = node_id;
}

void ArchMapView::clear_selection() {
  selected_node.reset();
}

void ArchMapView::on_node_mouse_down(std::uint32_t node_id, ui::Point card_position,
                                     ui::Point extent_min, float board_scale, ui::Point mouse) {
  if (selected_node == node_id) {
    selected_node.reset();
  } else {
    selected_node = node_id;
  }
  node_drag = ArchNodeDrag{node_id, mouse, card_position, extent_min, board_scale};
  pan_drag.reset();
  pressed_card_ = PressedCard{node_id, card_position};
}

bool ArchMapView::on_board_mouse_down(ui::Point mouse) {
  if (node_drag) return false;  // the card under the pointer took the press first
  pan_drag = ArchPanDrag{mouse, pan};
  return true;
}

bool ArchMapView::on_canvas_mouse_move(const ui::MouseMoveEvent& e) {
  if (!node_drag && !pan_drag) return false;
  // The release may have happened where no listener saw it: a move without the button ends it.
  if (!e.left_pressed) {
    on_node_mouse_up();
    return true;
  }
  const ui::Point p = e.position;
  if (node_drag) {
    const ArchNodeDrag& d = *node_drag;
    auto layout = state->map_layout.write();
    if (PhysicsNode* node = layout->find(d.node_id)) {
      node->x =
          d.extent_min.x +
          (p.x - d.start_mouse.x + d.card_position.x - BOARD_MARGIN_X - pan.x) / d.board_scale;
      node->y =
          d.extent_min.y +
          (p.y - d.start_mouse.y + d.card_position.y - BOARD_MARGIN_Y - pan.y) / d.board_scale;
      node->placed_by_user = true;
    }
    return true;
  }
  pan = p - pan_drag->start_mouse + pan_drag->start_pan;
  return true;
}

void ArchMapView::on_node_mouse_up() {
  node_drag.reset();
  pan_drag.reset();
}

void ArchMapView::open_node_source(const std::string& path, std::uint32_t line,
                                   std::uint32_t column) const {
  open_file_at(state, path, line, column);
}

void ArchMapView::ask_assistant_about_node(const std::string& instruction) const {
  *state->assistant_visible.write() = true;
  save_layout(*state);  // a failed save leaves the panel shown for this run
  *state->pending_assistant_prompt.write() = instruction;
  set_status(*state, map_text(MapText::InstructionPrepared, ui_locale_is_russian(*state)));
}

}  // namespace vy::app
