// A workspace-shaped window of six views (toolbar, file tree, editor, chat, terminal, status bar):
// a frame after the status bar alone notified, against a frame in which nothing changed. Only the
// status bar renders again; the others keep their elements and layout. Both frames are painted
// whole, so the pair compares what the views cost: painted against its damage, the unchanged
// frame paints nothing at all and the ratio would only measure the status bar's repaint. Goal:
// ratio ≤ 1.5.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"

using namespace vy::ui;

namespace {

// Six views, each an entity of its own, are placed by a root view that holds only their handles.
// One timed frame changes and notifies the status bar, the other asks for a redraw with no view
// notified; both then go through draw_if_needed(), invalidate_image() and render(). The lists
// build their rows on request from the row index, so their content is the same in every frame, and
// the status bar's tick is the only view data the loop changes.
struct Toolbar {
  AnyElement render(Window&, Context<Toolbar>&) {
    auto bar = div()
                   .h(px(40))
                   .flex()
                   .items_center()
                   .gap(px(6))
                   .p_x(px(10))
                   .bg(rgb(0x1e2126))
                   .border_b(1)
                   .border_color(rgb(0x2d3139));
    for (const char* label : {"Open", "Save", "Run", "Debug", "Search", "Map", "Chat", "Settings"})
      bar.child(div().p_x(px(10)).p_y(px(4)).rounded(6).bg(rgb(0x2a2e35)).child(label));
    return bar;
  }
};

// The scroll handle is a member, so the position outlives a single render; the rows are made again
// from their index.
struct FileTree {
  ScrollHandle scroll;
  AnyElement render(Window&, Context<FileTree>& cx) {
    return uniform_list(
               "tree", 3000,
               cx.processor<std::size_t, std::size_t>(
                   [](FileTree&, std::size_t b, std::size_t e, Window&, Context<FileTree>&) {
                     std::vector<AnyElement> rows;
                     for (std::size_t i = b; i < e; ++i) {
                       // The indent cycles through 8, 20, 32 and 44 px. Row 7 has remainder 3, so
                       // it is indented by 44 px and is named "file_7.rs".
                       rows.push_back(
                           div()
                               .h(px(24))
                               .flex()
                               .items_center()
                               .p_l(px(8.f + 12.f * static_cast<float>(i % 4)))
                               .child("file_" + std::to_string(i) + (i % 4 == 3 ? ".rs" : "")));
                     }
                     return rows;
                   }),
               {.row_height = 24})
        .track_scroll(scroll)
        .w(px(260))
        .flex_shrink_0()
        .bg(rgb(0x1b1d22));
  }
};

struct Code {
  std::size_t rows;
  ScrollHandle scroll;
  AnyElement render(Window&, Context<Code>& cx) {
    return uniform_list(
               "code", rows,
               cx.processor<std::size_t, std::size_t>([](Code&, std::size_t b, std::size_t e,
                                                         Window&, Context<Code>&) {
                 // This vector hides the member of the same name: the member is the row count
                 // given to uniform_list, this one holds the elements built for rows b to e, with
                 // e left out.
                 std::vector<AnyElement> rows;
                 for (std::size_t i = b; i < e; ++i) {
                   // The lengths of kw and name give the highlight ranges. For row 7 they are 0–3
                   // for "fn " and 3–12 for "handler_7"; rest has no highlight and keeps the
                   // inherited colour.
                   std::string kw = "fn ", name = "handler_" + std::to_string(i),
                               rest = "(request: &Request) -> Response {";
                   rows.push_back(div()
                                      .h(px(18))
                                      .flex()
                                      .no_wrap()
                                      .child(div()
                                                 .w(px(52))
                                                 .flex_shrink_0()
                                                 .text_color(rgb(0x606366))
                                                 .child(std::to_string(i + 1)))
                                      .child(text(kw + name + rest)
                                                 .highlight(0, kw.size(), {.color = rgb(0xcc7832)})
                                                 .highlight(kw.size(), kw.size() + name.size(),
                                                            {.color = rgb(0xffc66d)})));
                 }
                 return rows;
               }),
               {.row_height = 18})
        .track_scroll(scroll)
        .overflow_x_scroll()
        .flex_1()
        .min_h(px(0))
        .font_family("Menlo")
        .text_size(px(13));
  }
};

// Unlike the uniform lists, this one is given no row height and its builder makes one message per
// call. The item count of 200 lives in the state, which is a member so that it is kept from one
// render to the next.
struct Chat {
  ListState state{200, ListState::Alignment::Bottom};
  AnyElement render(Window&, Context<Chat>& cx) {
    return list(
               "chat", state,
               cx.processor<std::size_t>([](Chat&, std::size_t i, Window&,
                                            Context<Chat>&) -> AnyElement {
                 std::string body = "Message " + std::to_string(i) +
                                    ": the `build` step failed because the linker could not find "
                                    "the symbol; run it again with verbose output.";
                 return div()
                     .p(px(10))
                     .m_b(px(6))
                     .rounded(8)
                     .bg(rgb(0x22252a))
                     .child(text(body).highlight(body.find('`'), body.find('`') + 7,
                                                 {.family = "Menlo", .background = rgb(0x2b2d31)}));
               }))
        .w(px(380))
        .flex_shrink_0()
        .bg(rgb(0x1b1d22));
  }
};

struct Terminal {
  ScrollHandle scroll;
  AnyElement render(Window&, Context<Terminal>& cx) {
    // Asked for on every render, before the list that tracks this handle is made, so the view
    // stays at the last of the 5,000 rows. At 16 px a row, its 220 px show about 14 of them.
    scroll.scroll_to_bottom();
    return uniform_list(
               "term", 5000,
               cx.processor<std::size_t, std::size_t>(
                   [](Terminal&, std::size_t b, std::size_t e, Window&, Context<Terminal>&) {
                     std::vector<AnyElement> rows;
                     for (std::size_t i = b; i < e; ++i) {
                       std::string line = std::to_string(i);
                       line += " compiling crate_" + std::to_string(i % 97) + " v0.1.0";
                       rows.push_back(div().h(px(16)).child(std::move(line)));
                     }
                     return rows;
                   }),
               {.row_height = 16})
        .track_scroll(scroll)
        .h(px(220))
        .flex_shrink_0()
        .font_family("Menlo")
        .text_size(px(12))
        .bg(rgb(0x101114));
  }
};

struct StatusBar {
  // Raised once per notified frame, so the label differs from the one before it. The remainder
  // keeps it between 0 and 99: tick 250 reads "indexing 50%".
  int tick = 0;
  AnyElement render(Window&, Context<StatusBar>&) {
    return div()
        .h(px(24))
        .flex()
        .items_center()
        .gap(px(16))
        .p_x(px(10))
        .bg(rgb(0x1e2126))
        .child("main")
        .child("Ln 12, Col 4")
        .child("UTF-8")
        .child("Rust")
        .child("indexing " + std::to_string(tick % 100) + "%");
  }
};

struct Workspace {
  Entity<Toolbar> toolbar;
  Entity<FileTree> tree;
  Entity<Code> code;
  Entity<Chat> chat;
  Entity<Terminal> terminal;
  Entity<StatusBar> status;
  AnyElement render(Window&, Context<Workspace>&) {
    // The tree and the chat keep their 260 and 380 px, which leaves 800 px of a 1440 px window for
    // the code and terminal column. The zero minimum sizes let the flexible boxes become smaller
    // than their content, so long lines and lists do not push the other views out.
    return div()
        .size_full()
        .flex_col()
        .bg(rgb(0x16181c))
        .text_color(rgb(0xd4d4d4))
        .text_size(px(13))
        .child(toolbar)
        .child(div()
                   .flex_1()
                   .min_h(px(0))
                   .flex()
                   .child(tree)
                   .child(div().flex_1().min_w(px(0)).flex_col().child(code).child(terminal))
                   .child(chat))
        .child(status);
  }
};

void BM_OneSmallViewNotifiesVsNothingChanged(benchmark::State& state) {
  TestApp t;
  App& app = t.app();
  Workspace ws{app.new_entity<Toolbar>([](Context<Toolbar>&) { return Toolbar{}; }),
               app.new_entity<FileTree>([](Context<FileTree>&) { return FileTree{}; }),
               app.new_entity<Code>([](Context<Code>&) {
                 return Code{20000, {}};
               }),
               app.new_entity<Chat>([](Context<Chat>&) { return Chat{}; }),
               app.new_entity<Terminal>([](Context<Terminal>&) { return Terminal{}; }),
               app.new_entity<StatusBar>([](Context<StatusBar>&) { return StatusBar{}; })};
  // A copy of the handle, taken so that the loop can update the same entity that the root shows.
  // The root gets its own copy of ws below, since the lambda captures ws by reference and returns
  // it by value.
  auto status = ws.status;
  auto root = app.new_entity<Workspace>([&](Context<Workspace>&) { return ws; });
  TestWindow w(t, {1440, 900}, root);
  vy::bench::time_pair(
      state, "status_notified",
      [&] {
        // The change and the notify belong together: the notify is what makes draw_if_needed()
        // render this view again, and without it this side would measure an unchanged frame.
        status.update(app, [](StatusBar& s, Context<StatusBar>& cx) {
          ++s.tick;
          cx.notify();
        });
        w.draw_if_needed();
        // Has to come before render(), which would otherwise paint only the damaged part. The
        // other side does the same, so both paint the whole window.
        w.invalidate_image();
        w.render();
      },
      "unchanged",
      [&] {
        // No view has notified here, so the redraw is requested from the window itself;
        // draw_if_needed() then makes a frame without rendering the views again.
        w.window().request_redraw();
        w.draw_if_needed();
        w.invalidate_image();
        w.render();
      });
  // Counts the root's renders over the window's whole life, not per frame. A value that grows with
  // the iterations would mean that the status bar's notify also renders the root.
  state.counters["root_renders"] = static_cast<double>(w.render_count(root.id()));
}

}  // namespace

// The time printed for an iteration covers both frames; the time of each side is in the counters
// that time_pair sets.
BENCHMARK(BM_OneSmallViewNotifiesVsNothingChanged)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
