// A look at the framework on a real window (not a test): a 50,000-row list, a modal with drop
// shadows and an open menu in it. Run it under the screenshot tool:
//   screenshot out.png 3 build/dev/bin/vy_ui_demo
#include <string>
#include <vector>

#include "ui/ui.h"

using namespace vy::ui;

namespace {

// Opens one window whose root view, Demo, builds its whole element tree anew in each render: title
// bar, code list, status bar and settings dialog. The list does not build its rows up front; it
// calls back with an index range, and code_row makes one coloured line for each index in it.
// Demo's fields are the state these pieces share, so the highlighted row and the status text both
// come from the same selected index. main creates the entity, sets the scroll position, then opens
// the window on it.
constexpr std::size_t kRows = 50000;
// Colours for the spans of a code line; code_row pairs each piece of text with one of these.
constexpr Rgba kKeyword = rgb(0xcc7832), kName = rgb(0xffc66d), kPlain = rgb(0xa9b7c6),
               kString = rgb(0x6a8759), kComment = rgb(0x808080);

// Builds row i from its index alone, apart from the selection flag, so a row can be dropped and
// rebuilt with the same content. The index counts from zero and the printed number from one: i = 9
// shows "10" in the gutter and names handler_10.
AnyElement code_row(std::size_t i, bool selected) {
  std::string n = std::to_string(i + 1);
  std::vector<std::pair<std::string, Rgba>> parts = {
      {"fn ", kKeyword}, {"handler_" + n, kName}, {"(request: &Request) -> Response { ", kPlain}};
  // The two remainders vary the line lengths and colours. Index 9 passes both tests (9 % 3 = 0, 9
  // % 4 = 1) and gets the route string and then the trailing comment; index 2 passes neither and
  // keeps three parts.
  if (i % 3 == 0) parts.push_back({"\"route /" + n + "\"", kString});
  if (i % 4 == 1) parts.push_back({" // row " + n, kComment});
  std::string line;
  for (const auto& [p, c] : parts) line += p;
  TextElement t = text(line);
  // Walks the parts in the order they were joined, so the running offset matches the text. Ranges
  // are in bytes with the end excluded: for i = 9, "fn " is 0 to 3, "handler_10" 3 to 13, and the
  // signature 13 to 47.
  std::size_t at = 0;
  for (const auto& [p, c] : parts) {
    t.highlight(at, at + p.size(), {.color = c});
    at += p.size();
  }
  // The height of 20 has to agree with the row_height given to uniform_list in list(). The gutter
  // has a fixed width and may not shrink, so the code starts at the same x in each row.
  return div()
      .h(px(20))
      .flex()
      .items_center()
      .no_wrap()
      .when(selected, [](Div& d) { d.bg(rgb(0x2d3447)); })
      .hover([](HoverStyle& h) { h.background = rgb(0x262a33); })
      .child(div()
                 .w(px(64))
                 .flex_shrink_0()
                 .p_r(px(12))
                 .flex()
                 .justify_end()
                 .text_color(rgb(0x5c6370))
                 .child(n))
      .child(std::move(t));
}

struct Demo {
  // Kept in the view, not made in render, so the scroll position outlasts the element tree and
  // main can set it before the first frame.
  ScrollHandle rows;
  // Zero-based; the status bar adds one and shows row 24999.
  std::size_t selected = 24'998;
  std::vector<std::string> models = {"claude-sonnet", "gpt-4.1", "gemini-2.5-pro", "llama-3.3-70b",
                                     "qwen-2.5-coder"};
  // Index into models, used without a bounds check, so it must stay below models.size().
  std::size_t model = 1;
  bool menu_open = true;

  AnyElement title_bar() {
    return div()
        .window_caption()
        .h(px(36))
        .flex()
        .items_center()
        .gap(px(12))
        .p_x(px(14))
        .bg(rgb(0x1b1d23))
        .border_b(1)
        .border_color(rgb(0x2d3139))
        .child(div().w(px(12)).h(px(12)).rounded(9999).bg(rgb(0x4f8cff)))
        .child(div().font_weight(600).child("Ostrel — vy::ui demo"))
        .child(div()
                   .m_l_auto()
                   .text_color(rgb(0x8b93a1))
                   .child("uniform_list · overlay · modal_layer"));
  }

  // The processor hands the callback the live Demo, so the selection is read when rows are built.
  // The range excludes end: 24990 to 24993 yields three elements, in index order.
  AnyElement list(Context<Demo>& cx) {
    return uniform_list(
               "code", kRows,
               cx.processor<std::size_t, std::size_t>(
                   [](Demo& self, std::size_t begin, std::size_t end, Window&, Context<Demo>&) {
                     std::vector<AnyElement> out;
                     for (std::size_t i = begin; i < end; ++i)
                       out.push_back(code_row(i, i == self.selected));
                     return out;
                   }),
               {.row_height = 20})
        .track_scroll(rows)
        .overflow_x_scroll()
        .flex_1()
        .min_h(px(0))
        .font_family("Menlo")
        .text_size(px(13));
  }

  // The closed button shows the chosen model, and while menu_open is set the menu hangs from it as
  // an overlay child. Both are named locals because children are added to them after the first
  // chain of calls.
  AnyElement model_picker() {
    auto button = div()
                      .id("model-button")
                      .relative()
                      .w(px(260))
                      .h(px(32))
                      .flex()
                      .items_center()
                      .justify_between()
                      .p_x(px(12))
                      .rounded(8)
                      .border(1)
                      .border_color(rgb(0x4f8cff))
                      .bg(rgb(0x16181c))
                      .child(models[model])
                      .child(div().text_color(rgb(0x8b93a1)).child("▾"));
    if (menu_open) {
      auto menu = div()
                      .w(px(260))
                      .flex_col()
                      .p(px(4))
                      .rounded(8)
                      .border(1)
                      .border_color(rgb(0x3a3f47))
                      .bg(rgb(0x22252b))
                      .shadow({BoxShadow{rgba(0x00000066), {0, 8}, 20, -4}});
      // Compares positions, not names, so two equal names would still give a single highlighted
      // entry.
      for (std::size_t i = 0; i < models.size(); ++i) {
        menu.child(div()
                       .h(px(28))
                       .flex()
                       .items_center()
                       .p_x(px(10))
                       .rounded(6)
                       .when(i == model, [](Div& d) { d.bg(rgb(0x2f6feb)); })
                       .child(models[i]));
      }
      // Hangs the menu from the button's bottom left corner, 4 units lower. Both are 260 wide, so
      // their edges line up. The menu is moved from here and must not be used afterwards.
      button.child(overlay(std::move(menu)).attach(Corner::BottomLeft).offset({0, 4}));
    }
    return button;
  }

  AnyElement settings_modal() {
    // Lays out one labelled line; the fixed label width makes the values of all fields start at
    // the same x.
    auto field = [](const char* label, AnyElement value) {
      return div()
          .flex()
          .items_center()
          .gap(px(16))
          .child(div().w(px(160)).text_color(rgb(0x9da5b4)).child(label))
          .child(std::move(value));
    };
    auto input = [](const char* text) {
      return div()
          .w(px(320))
          .h(px(32))
          .flex()
          .items_center()
          .p_x(px(12))
          .rounded(8)
          .border(1)
          .border_color(rgb(0x3a3f47))
          .bg(rgb(0x16181c))
          .child(text);
    };
    // The highlight in the help text uses literal offsets: 84 is the opening backtick of `Escape`
    // and 92 is one past the closing one. Rewording anything before it means counting again. The
    // row count in that sentence is also typed by hand and does not follow kRows.
    auto card =
        div()
            .w(px(620))
            .flex_col()
            .rounded(12)
            .border(1)
            .border_color(rgb(0x2d3139))
            .bg(rgb(0x1e2126))
            .shadow({BoxShadow{rgba(0x0000001a), {0, 10}, 15, -3},
                     BoxShadow{rgba(0x0000001a), {0, 4}, 6, -4},
                     BoxShadow{rgba(0x00000059), {0, 25}, 50, -12}})
            .child(div()
                       .flex()
                       .items_center()
                       .p_x(px(20))
                       .p_y(px(14))
                       .border_b(1)
                       .border_color(rgb(0x2d3139))
                       .child(div()
                                  .flex_col()
                                  .gap(px(2))
                                  .child(div()
                                             .text_size(px(11))
                                             .text_color(rgb(0x8b93a1))
                                             .child("ASSISTANT"))
                                  .child(div().text_size(px(16)).font_weight(600).child(
                                      "Model selection")))
                       .child(div()
                                  .m_l_auto()
                                  .w(px(32))
                                  .h(px(32))
                                  .rounded(8)
                                  .border(1)
                                  .border_color(rgb(0x3a3f47))
                                  .flex()
                                  .items_center()
                                  .justify_center()
                                  .child("×")))
            .child(
                div()
                    .flex_col()
                    .gap(px(14))
                    .p(px(20))
                    .child(field("Model", model_picker()))
                    .child(field("Server", input("https://gateway.example.org")))
                    .child(field("Temperature", input("0.2")))
                    .child(div()
                               .text_color(rgb(0x9da5b4))
                               .child(text("The list behind this dialog has 50,000 rows; only the "
                                           "rows in view are built. Press `Escape` to close.")
                                          .highlight(
                                              84, 92,
                                              {.family = "Menlo", .background = rgb(0x2b2d31)}))))
            .child(div()
                       .flex()
                       .justify_end()
                       .gap(px(8))
                       .p_x(px(20))
                       .p_b(px(20))
                       .child(div()
                                  .p_x(px(14))
                                  .p_y(px(7))
                                  .rounded(8)
                                  .border(1)
                                  .border_color(rgb(0x3a3f47))
                                  .child("Cancel"))
                       .child(div()
                                  .p_x(px(14))
                                  .p_y(px(7))
                                  .rounded(8)
                                  .bg(rgb(0x2f6feb))
                                  .font_weight(600)
                                  .child("Use model")));
    return modal_layer(std::move(card)).backdrop(rgba(0x0f172066));
  }

  // The dialog is added last, after the three parts of the column. The total in the status text is
  // a literal, so changing kRows means changing it here too.
  AnyElement render(Window&, Context<Demo>& cx) {
    return div()
        .size_full()
        .flex_col()
        .bg(rgb(0x16181c))
        .text_color(rgb(0xd7dae0))
        .text_size(px(13))
        .child(title_bar())
        .child(list(cx))
        .child(div()
                   .h(px(26))
                   .flex()
                   .items_center()
                   .gap(px(18))
                   .p_x(px(14))
                   .bg(rgb(0x1b1d23))
                   .border_t(1)
                   .border_color(rgb(0x2d3139))
                   .text_color(rgb(0x8b93a1))
                   .child("row " + std::to_string(selected + 1) + " of 50,000")
                   .child("UTF-8")
                   .child("Rust"))
        .child(settings_modal());
  }
};

}  // namespace

int main() {
  return App::run([](App& app) {
    auto demo = app.new_entity<Demo>([](Context<Demo>&) { return Demo{}; });
    // Asked for before the window opens, so the first view starts near the middle of the list.
    // With row 24990 on top, the selected row 24998 sits eight rows lower, 160 units down at 20
    // per row.
    demo.read(app).rows.scroll_to_item(24'990, ScrollStrategy::Top);
    WindowOptions options;
    options.title = "vy::ui demo";
    options.size = {1280, 800};
    // Captures the entity handle by value, so the callback does not depend on the local variable
    // in the enclosing function.
    app.open_window(options, [demo](Window&, App&) { return AnyView(demo); });
  });
}
