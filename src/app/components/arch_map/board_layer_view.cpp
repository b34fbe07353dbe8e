#include "app/components/arch_map/board_layer_view.h"

#include <algorithm>
#include <cmath>
#include <string>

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
  // The pieces on whole pixels with their colours, worked out once for the layer's frames.
  explicit ConnectorsElement(const BoardPicture& picture) {
    quads_.reserve(picture.connectors.size());
    for (const ConnectorPiece& piece : picture.connectors) {
      ui::QuadPrim quad;
      quad.bounds = on_pixels(piece.rect);
      quad.background = ui::rgb(piece.colour).with_alpha(piece.opacity);
      quads_.push_back(std::move(quad));
    }
  }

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
    for (const ui::QuadPrim& piece : quads_) {
      ui::QuadPrim quad = piece;
      quad.bounds.origin = quad.bounds.origin + bounds.origin;
      if (quad.bounds.intersect(clip).empty()) continue;
      window.paint_quad(std::move(quad));
    }
  }

 private:
  std::vector<ui::QuadPrim> quads_;
};

ui::AnyElement card_element(const BoardPicture& p, const CardPicture& card,
                            const CardPress& on_card_press) {
  using namespace ui;
  const ui::Bounds r = on_pixels(card.rect);
  return div()
      // Named by its node, so that the window's layout lists every card, in view or not.
      .id("arch-map-card-" + std::to_string(card.id))
      .absolute()
      .left(px(r.left()))
      .top(px(r.top()))
      .w(px(r.size.width))
      .h(px(r.size.height))
      // Its labels are cut inside it: a card off the board is not laid out until it comes into
      // view.
      .lazy_content()
      .flex_col()
      .p_y(rems(0.5f))
      .p_x(rems(0.75f))
      .rounded(8)
      .border(1)
      .border_color(rgb(card.border))
      .bg(rgb(card.background))
      .cursor_pointer()
      .opacity(card.opacity)
      .on_mouse_down(
          MouseButton::Left,
          [press = on_card_press, id = card.id, base = card.rect.origin, origin = p.extent_min,
           scale = p.board_scale](const MouseDownEvent& e, Window&, App& app) {
            if (press) press(id, base, origin, scale, e, app);
          })
      // Each line ends in "…" where the card is narrower than it, never wrapped: the label in
      // the card's own text style, then the kind line.
      .text_size(px(11))
      .font_weight(600)
      .text_color(rgb(p.label_colour))
      .truncate()
      .child(card.label)
      .child(div()
                 .p_t(rems(0.25f))
                 .text_size(px(10))
                 .font_weight(400)
                 .text_color(rgb(card.kind_text))
                 .child(card.kind_label));
}

// Whether two runs draw the same: equal cards, and equal values their presses hand on.
bool same_cards(const BoardPicture& a, std::size_t a_begin, std::size_t a_end,
                const BoardPicture& b, std::size_t b_begin, std::size_t b_end) {
  return a.extent_min == b.extent_min && a.board_scale == b.board_scale &&
         a.label_colour == b.label_colour &&
         std::equal(a.cards.begin() + static_cast<std::ptrdiff_t>(a_begin),
                    a.cards.begin() + static_cast<std::ptrdiff_t>(a_end),
                    b.cards.begin() + static_cast<std::ptrdiff_t>(b_begin),
                    b.cards.begin() + static_cast<std::ptrdiff_t>(b_end));
}

}  // namespace

ui::AnyElement CardRunView::render(ui::Window&, ui::Context<CardRunView>&) {
  using namespace ui;
  Div root = div().absolute().left(px(0)).top(px(0)).size_full();
  for (std::size_t i = begin; i < end; ++i) {
    root.child(card_element(*picture, picture->cards[i], on_card_press));
  }
  return root;
}

ui::AnyElement BoardLayerView::render(ui::Window&, ui::Context<BoardLayerView>&) {
  using namespace ui;
  Div root = div().size_full().relative();
  if (!picture) return root;
  root.child(ConnectorsElement(*picture));
  if (before) root.child(before);
  if (moving) root.child(card_element(*picture, picture->cards[*moving], on_card_press));
  if (after) root.child(after);
  return root;
}

void BoardLayer::keep_or_make(ui::App& app, Run& run, std::size_t begin, std::size_t end,
                              const CardPress& press) {
  if (begin == end) {
    run = Run{};
    return;
  }
  if (run.view && same_cards(*run.picture, run.begin, run.end, *picture_, begin, end)) return;
  run = Run{app.new_entity<CardRunView>([&](ui::Context<CardRunView>&) {
              return CardRunView{picture_, begin, end, press};
            }),
            picture_, begin, end};
}

ui::Entity<BoardLayerView> BoardLayer::show(ui::App& app,
                                            std::shared_ptr<const BoardPicture> picture,
                                            std::optional<std::uint32_t> moving,
                                            const CardPress& press) {
  if (layer_ && picture_ && (picture_ == picture || *picture_ == *picture) && moving_ == moving) {
    return layer_;
  }
  picture_ = std::move(picture);
  moving_ = moving;
  const std::size_t count = picture_->cards.size();
  std::optional<std::size_t> at;
  if (moving) {
    auto it = std::find_if(picture_->cards.begin(), picture_->cards.end(),
                           [&](const CardPicture& c) { return c.id == *moving; });
    if (it != picture_->cards.end()) at = static_cast<std::size_t>(it - picture_->cards.begin());
  }
  keep_or_make(app, before_, 0, at.value_or(count), press);
  keep_or_make(app, after_, at ? *at + 1 : count, count, press);
  layer_ = app.new_entity<BoardLayerView>([&](ui::Context<BoardLayerView>&) {
    return BoardLayerView{picture_, at, before_.view, after_.view, press};
  });
  return layer_;
}

}  // namespace vy::app
