#include "app/components/arch_map/board_layer_view.h"

namespace vy::app {

ui::AnyElement BoardLayerView::render(ui::Window&, ui::Context<BoardLayerView>&) {
  using namespace ui;
  Div root = div().size_full().relative();
  if (!picture) return root;
  const BoardPicture& p = *picture;
  for (const ConnectorPiece& piece : p.connectors) {
    root.child(div()
                   .absolute()
                   .left(px(piece.rect.left()))
                   .top(px(piece.rect.top()))
                   .w(px(piece.rect.size.width))
                   .h(px(piece.rect.size.height))
                   .bg(rgb(piece.colour))
                   .opacity(piece.opacity));
  }
  for (const CardPicture& card : p.cards) {
    root.child(div()
                   .absolute()
                   .left(px(card.rect.left()))
                   .top(px(card.rect.top()))
                   .w(px(card.rect.size.width))
                   .h(px(card.rect.size.height))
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
