// uniform_list: a virtualised list of N rows of one height (given, or measured from the first row).
// Only the rows in view, and `overscan` more on each side, are rendered, built, laid out and
// painted; the rest exist only as scroll space. Rows are real elements: hover, presses, selection
// painting and input-method bounds work on any row, however far down.
//
//   ScrollHandle scroll;                       // a field of the view
//   uniform_list("problems", problems.size(),
//                cx.processor<std::size_t, std::size_t>(
//                    [](Problems& self, std::size_t begin, std::size_t end, Window&,
//                       Context<Problems>&) {
//                      std::vector<AnyElement> rows;
//                      for (std::size_t i = begin; i < end; ++i)
//                        rows.push_back(div().h(px(22)).child(self.items[i].text));
//                      return rows;
//                    }),
//                {.row_height = 22})
//       .track_scroll(scroll)
//       .flex_1()
//       .min_h(px(0));
//   scroll.scroll_to_item(1234, ScrollStrategy::Center);  cx.notify();   // from an update
//
// Children added to the returned div after the rows (a footer, an input line) follow the rows and
// scroll with them (give them flex_shrink_0(), or the column shrinks them to fit); scroll_to_bottom
// shows the last of them.
//
// The list is a column that scrolls vertically (the returned div: style it, and give it
// overflow_x_scroll() too for rows wider than the list, such as lines of code with no_wrap text;
// rows are then laid out as wide as the widest row in view, or as `width_from_item` if given).
// The ScrollHandle reports the rows (child_count, child_top) and takes scroll_to_item and
// scroll_to_bottom. Rows are rendered during layout: the renderer runs again when the list scrolls,
// resizes or its view renders again.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/div.h"
#include "ui/element.h"
#include "ui/window.h"

namespace vy::ui {

using RenderRows =
    std::function<std::vector<AnyElement>(std::size_t begin, std::size_t end, Window&, App&)>;

struct UniformListOptions {
  std::optional<float> row_height{};  // px; else the first row is measured at the list's width
  std::size_t overscan = 2;           // rows built beyond each edge of the viewport
  // With horizontal scrolling: a row whose max-content width the content is at least as wide as.
  std::optional<std::size_t> width_from_item{};
};

// The rows of a uniform_list: the scroll container's content.
class UniformListRows : public Element {
 public:
  UniformListRows(std::size_t count, RenderRows render, UniformListOptions options)
      : count_(count), render_(std::move(render)), options_(options) {}
  void build(Window& window) override;
  LayoutNode& node() override { return node_; }
  void prepaint(Window& window) override;
  void paint(Window& window) override;
  void visit(ElementVisitor& v) const override;

 private:
  void place(LayoutNode& n);
  float row_height(float width);
  std::vector<AnyElement> render_rows(std::size_t begin, std::size_t end);

  std::size_t count_;
  RenderRows render_;
  UniformListOptions options_;
  LayoutNode node_;
  Window* window_ = nullptr;
  Window::BuildContext context_;
  std::shared_ptr<ScrollState> scroll_;
  const LayoutNode* container_ = nullptr;  // the scroll container, when the rows are its child
  bool scroll_x_ = false;
  std::optional<std::pair<float, float>> measured_;  // (width, row height)
  std::vector<AnyElement> rows_;
  std::size_t first_ = 0;
  float content_width_ = 0;
};

Div uniform_list(std::string id, std::size_t count, RenderRows render,
                 UniformListOptions options = {});

}  // namespace vy::ui
