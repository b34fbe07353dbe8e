#include "app/components/arch_map/board_layer_view.h"

#include <algorithm>
#include <cmath>

namespace vy::app {

namespace {

// A rectangle on whole pixels: an antialiased fill of a box with fractional edges is rasterised
// span by span (and handed to the painter's thread pool), many times the cost of an aligned one.
ui::Bounds on_pixels(const ui::Bounds& r) {
  const float left = std::round(r.left()), top = std::round(r.top());
  return {
      {left, top},
      {std::max(1.0f, std::round(r.right()) - left), std::max(1.0f, std::round(r.bottom()) - top)}};
}

// The connector pieces painted as quads by one element: a thousand pieces as boxes of their own
// would cost a box each to build, lay out and walk, and they take no pointer input.
class ConnectorsElement : public ui::CustomElement {
 public:
  explicit ConnectorsElement(std::shared_ptr<const BoardPicture> picture)
      : picture_(std::move(picture)) {}

 protected:
  void request_layout(ui::Window&, ui::App&) override {
    style.layout.position = ui::Position::Absolute;
    style.layout.inset.top = ui::px(0);
    style.layout.inset.left = ui::px(0);
    style.layout.width = ui::pct(100);
    style.layout.height = ui::pct(100);
  }
  void paint(const ui::Bounds& bounds, ui::Window& window, ui::App&) override {
    // Pieces outside the board's clip (cards spread beyond the view) are left out.
    const ui::Bounds clip = window.clip();
    for (const ConnectorPiece& piece : picture_->connectors) {
      ui::Bounds r = on_pixels(piece.rect);
      r.origin = r.origin + bounds.origin;
      if (r.intersect(clip).empty()) continue;
      ui::QuadPrim quad;
      quad.bounds = r;
      quad.background = ui::rgb(piece.colour).with_alpha(piece.opacity);
      window.paint_quad(std::move(quad));
    }
  }

 private:
  std::shared_ptr<const BoardPicture> picture_;
};

}  // namespace

ui::AnyElement BoardLayerView::render(ui::Window&, ui::Context<BoardLayerView>&) {
  using namespace ui;
  Div root = div().size_full().relative();
  if (!picture) return root;
  const BoardPicture& p = *picture;
  root.child(ConnectorsElement(picture));
  for (const CardPicture& card : p.cards) {
    const ui::Bounds r = on_pixels(card.rect);
    root.child(div()
                   .absolute()
                   .left(px(r.left()))
                   .top(px(r.top()))
                   .w(px(r.size.width))
                   .h(px(r.size.height))
                   .flex_col()
                   .p_y(rems(0.5f))
                   .p_x(rems(0.75f))
                   .rounded(8)
                   .border(1)
                   .border_color(rgb(card.border))
                   .bg(rgb(card.background))
                   .cursor_pointer()
                   .opacity(card.opacity)
                   .on_mouse_down(MouseButton::Left,
                                  [press = on_card_press, id = card.id, base = card.rect.origin,
                                   origin = p.extent_min, scale = p.board_scale](
                                      const MouseDownEvent& e, Window&, App& app) {
                                    if (press) press(id, base, origin, scale, e, app);
                                  })
                   // Labels longer than the card are cut at its padding, never wrapped (a plain
                   // rectangle clip: a rounded one per card would cost more than the card).
                   .child(div()
                              .flex_col()
                              .flex_1()
                              .min_w(px(0))
                              .overflow_hidden()
                              .child(div()
                                         .text_size(px(11))
                                         .font_weight(600)
                                         .text_color(rgb(p.label_colour))
                                         .no_wrap()
                                         .child(card.label))
                              .child(div()
                                         .p_t(rems(0.25f))
                                         .text_size(px(10))
                                         .text_color(rgb(card.kind_text))
                                         .no_wrap()
                                         .child(card.kind_label))));
  }
  return root;
}

}  // namespace vy::app
