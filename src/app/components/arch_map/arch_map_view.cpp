/*
 * Each render turns the shared state into a board of cards with its header, notices and inspector.
 * It first brings the graph copies and the frame cache up to date, then settles zoom and pan (a
 * waiting fit, then the correction for a pressed card), and only then builds elements. Node
 * positions and the drawn picture are cached under keys, the picture's key containing the nodes'
 * key, so a frame that changes neither reuses both. Mouse listeners change the view's fields
 * through its handlers and ask for a redraw, and the next render reads the result.
 */
#include "app/components/arch_map/arch_map_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/assets/theme_palette.h"
#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/board_panels.h"
#include "app/components/arch_map/map_fit.h"
#include "app/components/arch_map/map_header.h"
#include "app/components/arch_map/map_texts.h"
#include "app/components/arch_map/node_inspector.h"

namespace vy::app {

namespace {

using namespace ui;

// Shown while full_map_confirm_open is set, which happens when set_map_mode is asked for the full
// map from Context mode. The mode has not changed at that point: confirming switches it and asks
// for a fit, cancelling just lowers the flag and leaves the view as it was.
AnyElement full_map_dialog(const ThemePalette& p, bool ru, Context<ArchMapView>& cx) {
  // Holds the shape both buttons share; each caller adds its own colours, hover and action.
  auto button = [&](std::string id) {
    return div()
        .id(std::move(id))
        .h(px(30))
        .p_x(rems(0.75f))
        .rounded(6)
        .border(1)
        .cursor_pointer()
        .flex()
        .items_center()
        .justify_center();
  };
  return div()
      .id("arch-map-full-map-dialog")
      .absolute()
      .top(px(24))
      .left(px(24))
      .right(px(24))
      .flex_col()
      .p(rems(1))
      .rounded(12)
      .border(1)
      .border_color(rgb(p.warning))
      .bg(rgb(p.bg_surface))
      .shadow(floating_panel_shadow())
      // The card takes the pointer over it: nothing reaches the board beneath.
      .occlude()
      .child(div()
                 .text_size(px(14))
                 .font_weight(600)
                 .text_color(rgb(p.text))
                 .child(std::string(map_text(MapText::FullMapDialogTitle, ru))))
      .child(div()
                 .p_t(rems(0.5f))
                 .text_size(px(12))
                 .text_color(rgb(p.text_secondary))
                 .child(std::string(map_text(MapText::FullMapDialogBody, ru))))
      .child(
          div()
              .p_t(rems(0.75f))
              .flex()
              .gap(rems(0.5f))
              .child(button("arch-map-confirm-full-map")
                         .border_color(rgb(p.accent))
                         .bg(rgb(p.accent))
                         .text_color(rgb(p.bg))
                         .hover([&](HoverStyle& h) {
                           h.background = rgb(p.accent_strong);
                           h.border_color = rgb(p.accent_strong);
                         })
                         .on_mouse_down(
                             MouseButton::Left,
                             cx.listener<MouseDownEvent>([](ArchMapView& v, const MouseDownEvent&,
                                                            Window&, Context<ArchMapView>& cx) {
                               // Must not go through set_map_mode: the mode is still Context here,
                               // so that call would raise the confirmation again and return
                               // without switching.
                               v.confirm_full_map();
                               cx.notify();
                             }))
                         .child(std::string(map_text(MapText::OpenFullMap, ru))))
              .child(button("arch-map-cancel-full-map")
                         .border_color(rgb(p.border))
                         .bg(rgb(p.bg_raised))
                         .text_color(rgb(p.text_secondary))
                         .hover([&](HoverStyle& h) {
                           h.background = rgb(p.bg_selected);
                           h.border_color = rgb(p.border_strong);
                           h.text_color = rgb(p.text);
                         })
                         .on_mouse_down(
                             MouseButton::Left,
                             cx.listener<MouseDownEvent>([](ArchMapView& v, const MouseDownEvent&,
                                                            Window&, Context<ArchMapView>& cx) {
                               v.cancel_full_map();
                               cx.notify();
                             }))
                         .child(std::string(map_text(MapText::Cancel, ru)))));
}

}  // namespace

ui::Entity<ArchMapView> ArchMapView::create(ui::Window&, ui::App& app,
                                            std::shared_ptr<AppState> state) {
  // The builder captures the local state by reference and moves out of it, so it has to run before
  // create returns, and once only.
  return app.new_entity<ArchMapView>(
      [&](ui::Context<ArchMapView>&) { return ArchMapView(std::move(state)); });
}

// In the initializer the outer name is the member and the inner one the parameter that hides it.
ArchMapView::ArchMapView(std::shared_ptr<AppState> state) : state(std::move(state)) {}

ui::AnyElement ArchMapView::board_layer(ui::Context<ArchMapView>& cx,
                                        std::shared_ptr<const BoardPicture> picture) {
  // A new picture gets a new content view; an equal one keeps the view, its elements and layout.
  auto map = cx.weak_entity();
  // The map owns the layer this callback is given to, so the callback has only a weak handle and
  // does not itself keep the map alive.
  const CardPress press = [map](std::uint32_t id, ui::Point base, ui::Point origin, float scale,
                                const ui::MouseDownEvent& e, ui::App& app) {
    map.update(app, [&](ArchMapView& v, ui::Context<ArchMapView>& cx) {
      // The picture's card positions leave the pan out, so it is added here, read at the moment of
      // the press. A card at x 100 with a pan of 10 is recorded at x 110, and on_canvas_mouse_move
      // subtracts the pan again when it turns the pointer into a layout position.
      v.on_node_mouse_down(id, base + v.pan, origin, scale, e.position);
      cx.notify();
    });
  };
  // Names the dragged card so that the layer can keep it apart from the runs of cards before and
  // after it; without a drag there is none.
  const auto moving = node_drag ? std::optional(node_drag->node_id) : std::nullopt;
  ui::Entity<BoardLayerView> layer = layer_.show(cx.app(), std::move(picture), moving, press);
  return div()
      .absolute()
      // Whole pixels, so that the layer's boxes stay on them (see board_layer_view.cpp).
      .left(px(std::round(pan.x)))
      .top(px(std::round(pan.y)))
      .w(px(BOARD_CANVAS_WIDTH))
      .h(px(BOARD_CANVAS_HEIGHT))
      .child(layer);
}

const std::vector<PhysicsNode>& ArchMapView::board_nodes() {
  // The count is taken before the layout is read: a write in between only copies once more.
  const bool compact = frame_.safe_mode();
  // The board size counts only in safe mode, where the slice's rows depend on it. Otherwise an
  // empty size goes into the key, so a change of slice_board_ causes no new copy.
  const ui::Size board = compact ? slice_board_ : ui::Size{};
  const NodesKey key{state->map_layout.write_count(), copy_generation_, frame_.builds(), board};
  if (nodes_key_ == key) return board_nodes_;
  {
    // The inner scope releases the layout's read lock before the cards are placed, so the lock is
    // held just for the copy.
    auto layout = state->map_layout.read();
    board_nodes_ = copy_board_nodes(*layout, frame_.visible_ids());
  }
  // The slice is laid out around the selected node, or around the active file's node when nothing
  // is selected; with neither, the focus is empty.
  const CompactBoard slice{selected_node ? selected_node : active_file_node, board,
                           frame_.drawn_edges()};
  // Works on board_nodes_ in place, after the raw layout positions were copied in. A null slice
  // stands for the ordinary, non-safe-mode placing.
  places_.apply(copy_generation_, board_nodes_, frame_.nodes_by_id(), compact ? &slice : nullptr);
  nodes_key_ = key;
  return board_nodes_;
}

std::shared_ptr<const BoardPicture> ArchMapView::current_picture(float z,
                                                                 const ThemePalette& palette) {
  // Has to come before the key is built: board_nodes leaves nodes_key_ filled, while request_fit
  // may have emptied it, and the next line dereferences it.
  const std::vector<PhysicsNode>& nodes = board_nodes();
  // The pan is not part of the key, since board_layer moves the finished picture as a whole. The
  // palette is compared by address, so theme_palette must return the same object for the same
  // theme for the picture to be reused.
  const PictureKey key{*nodes_key_, z, &palette};
  if (picture_ && picture_key_ == key) return picture_;
  const ArchBoardExtent extent = board_extent(nodes, frame_.nodes_by_id(), z);
  const ArchBoardGeometry geometry =
      compute_board_geometry(nodes, extent, z, {0, 0}, frame_.nodes_by_id());
  picture_key_ = key;
  picture_ = std::make_shared<BoardPicture>(
      draw_board_picture(frame_, geometry, nodes, extent, selected_node, palette));
  return picture_;
}

void ArchMapView::request_fit() {
  fit_pending_ = true;
  fit_rounds_ = 0;
  // A fit lays the safe-mode slice out afresh around its focus.
  places_.lay_afresh();
  // Without this, board_nodes would find an equal key and return the old places, because none of
  // the key's fields need have changed.
  nodes_key_.reset();
}

void ArchMapView::keep_pressed_card_in_place(float z, const ThemePalette& palette) {
  // The press is taken out even if nothing is done with it, so it affects one frame at most. While
  // a fit still waits it is dropped, as the fit will set the pan itself.
  const std::optional<PressedCard> pressed = std::exchange(pressed_card_, std::nullopt);
  if (!pressed || fit_pending_) return;
  const std::shared_ptr<const BoardPicture> picture = current_picture(z, palette);
  const auto card = std::find_if(picture->cards.begin(), picture->cards.end(),
                                 [&](const CardPicture& c) { return c.id == pressed->id; });
  if (card == picture->cards.end()) return;
  // Solves drawn position = picture position + pan for the pan. A card pressed at x 110 that the
  // new picture puts at x 140 gives a pan of -30, and 140 - 30 is 110 again.
  pan = pressed->drawn_at - card->rect.origin;
  // A drag that goes on from the press moves the card from where this frame draws it.
  if (node_drag && node_drag->node_id == pressed->id) {
    // on_canvas_mouse_move divides by this scale and adds this extent to get layout coordinates.
    // With the values of the frame before the press, the first move would make the card jump
    // whenever the picture's extent or scale had changed.
    node_drag->extent_min = picture->extent_min;
    node_drag->board_scale = picture->board_scale;
  }
}

void ArchMapView::fit_if_pending(std::uint64_t frame) {
  // The map opens when its board was not on screen in the frame before.
  const bool measured = viewport_->measured_before(frame);
  // Runs on each frame without a measure, so the round count starts again from 0 until the board
  // has been measured.
  if (!measured) request_fit();
  // Sets the flag directly instead of calling request_fit, which would set fit_rounds_ back to 0
  // and lay the slice out afresh; the repeat has to count as a further round of the same request.
  if (std::exchange(viewport_->refit, false)) fit_pending_ = true;
  // Cards coming to an empty board are fitted as on opening.
  const bool has_cards = !board_nodes().empty();
  if (has_cards && !had_cards_) request_fit();
  // Stored before the early returns below, so the change from empty to filled is noticed once. A
  // board that empties and fills again is fitted again.
  had_cards_ = has_cards;
  if (!fit_pending_) return;
  if (!measured) {
    viewport_->check = BoardViewport::Check{};
    return;
  }
  // The slice's rows are laid out for the board as it is fitted (on opening, on a mode switch, on
  // the reset), not at every change of its size: a card pressed stays under the pointer when the
  // inspector opens beside it.
  if (frame_.safe_mode()) slice_board_ = viewport_->size;
  // board_nodes is called anew because request_fit may have cleared its key and, in safe mode,
  // slice_board_ may just have changed.
  const MapViewFit fit = fit_map_view(board_nodes(), frame_.nodes_by_id(), viewport_->size,
                                      selected_node, frame_.safe_mode());
  zoom = fit.zoom;
  pan = fit.pan;
  fit_pending_ = false;
  // A frame whose board came out another size than the last one fits once more.
  if (++fit_rounds_ < 2) viewport_->check = BoardViewport::Check{viewport_->size};
}

ui::AnyElement ArchMapView::render(ui::Window& window, ui::Context<ArchMapView>& cx) {
  using namespace ui;
  const ThemePalette& p = theme_palette(*state->theme_mode.read());
  const bool ru = ui_locale_is_russian(*state);
  // Copied once, so the graph copies, the selection and the header's scope label all use the same
  // file within a frame, even if the state changes meanwhile.
  const std::optional<std::string> active_file = *state->active_file.read();
  // Must run before apply_active_file_change. That call updates cached_active_file, which this one
  // compares to notice a new file, and it selects the active_file_node found here; in the other
  // order the old node would be selected and the copies left stale.
  refresh_graph_copies(active_file);
  apply_active_file_change(active_file);

  const bool full = mode == ArchMapMode::FullMap;
  MapFrameInputs in;
  in.copies = copy_generation_;
  in.mode = mode;
  in.scoped =
      full ? ScopedGraph{graph_nodes, graph_edges} : ScopedGraph{context_nodes, context_edges};
  in.layer_filter = layer_filter;
  in.active_file_node = active_file_node;
  in.russian = ru;
  // Everything below reads the scope, visible cards and safe mode from frame_, so the update comes
  // before the fit and the picture.
  frame_.update(in, selected_node);
  const ScopedGraph& scoped = frame_.scoped();

  fit_if_pending(window.frame_count());
  // Taken after the fit, which may have replaced zoom, so the picture and the header use the
  // fitted value in the same frame.
  const float z = board_zoom(zoom);
  // May change the pan, so it has to run before board_layer places the content by it.
  keep_pressed_card_in_place(z, p);

  // The board: the area of the cards, with the canvas holding the panned content layer (left out
  // while a fit waits for the board's measure) and the probe that measures the area. The notices
  // stand above the board and the inspector, as wide as both: a narrow board keeps its height.
  NoticeInputs notices{mode,
                       active_file_node.has_value(),
                       graph_built,
                       frame_.safe_mode(),
                       scoped.nodes.size(),
                       scoped.edges.size()};
  Div canvas = div()
                   .absolute()
                   .left(px(0))
                   .top(px(0))
                   .w(px(BOARD_CANVAS_WIDTH))
                   .h(px(BOARD_CANVAS_HEIGHT))
                   .bg(rgb(p.bg_inset));
  if (!fit_pending_) canvas.child(board_layer(cx, current_picture(z, p)));
  Div board = div()
                  .id("arch-map-board-scroll")
                  .relative()
                  .flex_col()
                  .flex_1()
                  .min_w(px(0))
                  .min_h(px(0))
                  .border(1)
                  .border_color(rgb(p.border))
                  .rounded(8)
                  .bg(rgb(p.bg_inset))
                  .overflow_hidden()
                  .child(div()
                             .id("arch-map-cards-area")
                             .relative()
                             .flex_1()
                             .min_h(px(0))
                             .overflow_hidden()
                             .child(std::move(canvas))
                             .child(BoardViewportProbe(viewport_, cx.entity_id())));
  board.cursor_pointer()
      .on_scroll_wheel(cx.listener<ScrollWheelEvent>(
          [](ArchMapView& v, const ScrollWheelEvent& e, Window&, Context<ArchMapView>& cx) {
            v.on_wheel(e);
            cx.notify();
          }))
      .on_mouse_down(MouseButton::Left,
                     cx.listener<MouseDownEvent>([](ArchMapView& v, const MouseDownEvent& e,
                                                    Window&, Context<ArchMapView>& cx) {
                       // Gives false when a card has already taken this press and started a node
                       // drag, so the same press does not pan the board as well.
                       if (v.on_board_mouse_down(e.position)) cx.notify();
                     }))
      // Moves over the board without the button: a drag whose release went unseen ends here.
      .on_mouse_move(cx.listener<MouseMoveEvent>(
          [](ArchMapView& v, const MouseMoveEvent& e, Window&, Context<ArchMapView>& cx) {
            // Moves with the button down are left to the drag listener below, so that one move is
            // not applied by both.
            if (!e.left_pressed && v.on_canvas_mouse_move(e)) cx.notify();
          }))
      // A drag that began on the board follows the pointer anywhere, even outside the window.
      .on_drag_move(cx.listener<MouseMoveEvent>(
          [](ArchMapView& v, const MouseMoveEvent& e, Window&, Context<ArchMapView>& cx) {
            if (v.on_canvas_mouse_move(e)) cx.notify();
          }))
      // A left release anywhere ends a pan or a node drag.
      .on_mouse_up(MouseButton::Left,
                   cx.listener<MouseUpEvent>(
                       [](ArchMapView& v, const MouseUpEvent&, Window&, Context<ArchMapView>& cx) {
                         v.on_node_mouse_up();
                         cx.notify();
                       }))
      .on_mouse_up_out(MouseButton::Left,
                       cx.listener<MouseUpEvent>([](ArchMapView& v, const MouseUpEvent&, Window&,
                                                    Context<ArchMapView>& cx) {
                         // Releases outside the board are often unrelated to the map; without a
                         // drag in progress they cause no redraw.
                         if (!v.node_drag && !v.pan_drag) return;
                         v.on_node_mouse_up();
                         cx.notify();
                       }));

  // The inspector stands beside the board, not over it: no card is ever drawn under it.
  Div map_area = div()
                     .relative()
                     .flex()
                     .gap(rems(0.75f))
                     .flex_1()
                     .min_w(px(0))
                     .min_h(px(0))
                     .child(std::move(board));
  if (show_inspector && selected_node && frame_.record()) {
    // The same selection build, palette and language keep the existing inspector view. It also
    // stays cached while the panel is hidden, so showing it again without a change reuses it.
    const std::tuple key{frame_.builds().selection, &p, ru};
    if (!inspector_ || inspector_key_ != key) {
      inspector_key_ = key;
      inspector_ = cx.app().new_entity<InspectorView>([&](ui::Context<InspectorView>&) {
        return InspectorView{*frame_.record(), frame_.paths(), frame_.instruction(), &p, ru,
                             cx.weak_entity()};
      });
    }
    // In an area 800 pixels wide the inspector gets its 300; in one 500 wide the limit of half
    // cuts it to 250.
    map_area.child(div()
                       .id("arch-map-inspector")
                       .relative()
                       .flex_shrink_0()
                       .w(px(300))
                       // In a narrow centre column the board keeps half of the width.
                       .min_w(px(0))
                       .max_w(pct(50))
                       .child(div()
                                  .id("arch-map-inspector-scroll")
                                  .absolute()
                                  .top(px(0))
                                  .left(px(0))
                                  .right(px(0))
                                  .bottom(px(0))
                                  .overflow_y_scroll()
                                  .track_scroll(inspector_scroll)
                                  .child(inspector_)));
  }
  // Added as the last child so that it lies over both the board and the inspector.
  if (full_map_confirm_open) map_area.child(full_map_dialog(p, ru, cx));

  HeaderInputs header{mode,
                      frame_.effective_filter(),
                      frame_.safe_mode(),
                      scoped.nodes.size(),
                      scoped.edges.size(),
                      frame_.shown_ids().size(),
                      frame_.visible_ids().size(),
                      z,
                      map_title(ru),
                      scope_label(mode, active_file, ru),
                      show_slice_summary,
                      show_legend,
                      show_inspector,
                      ru};
  Div header_box = div()
                       .flex_col()
                       .rounded(8)
                       .border(1)
                       .border_color(rgb(p.border))
                       .bg(rgb(p.bg_surface))
                       .p(rems(0.5f))
                       .child(header_control_row(header, p, cx))
                       .child(div().p_t(rems(0.5f)).flex().child(hint_chip(header, p)));
  // The wrapper is made only when a panel is on, since its top padding would otherwise leave an
  // empty strip in the header.
  if (show_slice_summary || show_legend) {
    Div panels = div().p_t(rems(0.5f)).flex().flex_wrap().items_start().gap(rems(0.5f));
    if (show_slice_summary) panels.child(lane_summary_panel(frame_.lane_counts(), p, ru));
    if (show_legend) panels.child(legend_panel(p, ru));
    header_box.child(std::move(panels));
  }

  return div()
      .id("arch-map-page")
      .flex_col()
      .w_full()
      .h_full()
      .min_h(px(0))
      .bg(rgb(p.bg))
      .p(rems(0.75f))
      .child(div().flex().w_full().h_full().min_w(px(0)).min_h(px(0)).child(
          div()
              .flex_col()
              .flex_1()
              .min_w(px(0))
              .min_h(px(0))
              .overflow_hidden()
              .gap(rems(0.75f))
              .child(std::move(header_box))
              .children(board_notices(notices, p, ru))
              .child(std::move(map_area))));
}

}  // namespace vy::app
