/*
 * Draws the status line from a copy of the application state. Each drawing first fills a
 * StatusSnapshot, then builds the left and the right group from that copy alone, with the wording
 * taken from the label functions and the text table. Between drawings the bar keeps, besides the
 * shared state, the id of the message under the pointer. The hover handlers set that id and ask
 * for a redraw; the next drawing uses it to show the whole text, and clears it first when that
 * message no longer shows.
 */
#include "app/components/status_bar/status_bar.h"

#include <optional>

#include "app/assets/tip_box.h"
#include "app/components/status_bar/status_bar_texts.h"
#include "app/components/status_bar/status_labels.h"
#include "core/support/unicode.h"
#include "core/support/visible_name.h"

namespace vy::app {

using namespace ui;

namespace {

// What one render shows, each member copied under its own read lock.
struct StatusSnapshot {
  // Null until take_snapshot sets it. The groups dereference it without a check, so they must be
  // given a snapshot filled by that function.
  const ThemePalette* palette = nullptr;
  bool is_ru = false;
  // Absent without an open project; left_group then shows the NoWorkspace text and leaves out the
  // path.
  std::optional<std::string> root_text;
  std::size_t nodes = 0;
  std::size_t edges = 0;
  std::uint64_t indexing_done = 0;
  std::uint64_t indexing_total = 0;
  bool indexing_active = false;
  bool indexing_visible = false;
  std::uint8_t indexing_phase = kIndexingIdle;
  std::string status_text;
  std::optional<std::string> store_save_failure;
  std::optional<std::string> store_read_failure;
  std::string branch;
  UpdateState update;
  std::size_t problems = 0;
  std::size_t problem_files = 0;
  std::string lsp_status;
  std::string locale;
  std::optional<std::string> email;
  std::string token;
  bool validation_failed = false;
};

// A guard returned by read() and not named lives to the end of its statement, and the braces end
// the named ones, so no two of the locks taken here overlap. The price is that fields from
// different members may belong to slightly different moments; fields taken under one guard agree
// with each other.
StatusSnapshot take_snapshot(const AppState& state) {
  StatusSnapshot s;
  s.palette = &theme_palette(*state.theme_mode.read());
  // Must be set before the two failure notices below, which choose their language by it.
  s.is_ru = ui_locale_is_russian(state);
  s.root_text = workspace_root_text(state);
  // Done once here, so the project name and the full path in left_group both come from the same
  // treated text.
  if (s.root_text) s.root_text = visible_name(*s.root_text);
  {
    auto graph = state.graph_snapshot.read();
    s.nodes = graph->nodes.size();
    s.edges = graph->edges.size();
  }
  {
    // The progress fields are taken under one guard because indexing_labels computes with them
    // together: a done from one moment and a total from another would give a wrong percentage.
    auto workspace = state.workspace.read();
    s.indexing_done = workspace->indexing_done;
    s.indexing_total = workspace->indexing_total;
    s.indexing_active = workspace->indexing_active;
    s.indexing_visible = workspace->indexing_visible;
    s.indexing_phase = workspace->indexing_phase;
  }
  // Names and paths in it are drawn so that none reads as another (nor breaks the line).
  s.status_text = visible_name(*state.status_text.read());
  // The optional is copied, so the lock is released when the initialiser ends and the text is
  // built without holding it.
  if (const std::optional<KeptText> failure = *state.store_save_failure.read()) {
    s.store_save_failure = failure->in(s.is_ru);
  }
  if (const std::optional<KeptText> failure = *state.store_read_failure.read()) {
    s.store_read_failure = failure->in(s.is_ru);
  }
  s.branch = *state.git_branch.read();
  s.update = *state.update_state.read();
  {
    auto problems = state.problems.read();
    s.problems = problems->problems.size();
    s.problem_files = problems->files_with_problems.size();
  }
  s.lsp_status = *state.lsp_status.read();
  s.locale = state.provider_settings.read()->locale;
  {
    auto account = state.account.read();
    if (account->user) s.email = visible_name(account->user->email);  // the server's text
    s.token = account->token;
    // A failed check leaves its reason in the session until the next one starts.
    s.validation_failed = !account->user && !account->busy && account->message.has_value();
  }
  return s;
}

// A zero minimum width with hidden overflow lets the group become narrower than its content, so a
// long name or path is cut instead of pushing the right group out of the bar.
Div left_group(const StatusSnapshot& s) {
  using enum StatusBarText;
  const ThemePalette& p = *s.palette;
  const bool ru = s.is_ru;
  Div group = div().flex().items_center().gap(px(8)).min_w(px(0)).overflow_hidden();
  // The std::string around the table's text gives both branches the same type; without it the
  // expression would be a string_view into the temporary project name.
  group.child(div()
                  .text_size(px(10))
                  .font_weight(500)
                  .text_color(rgb(p.text))
                  .truncate()
                  .child(text(s.root_text ? status_project_name(*s.root_text)
                                          : std::string(status_bar_text(NoWorkspace, ru)))));
  if (s.root_text) {
    group.child(div()
                    .max_w(px(260))
                    .overflow_hidden()
                    .text_size(px(10))
                    .text_color(rgb(p.text_secondary))
                    .truncate()
                    .child(text(*s.root_text)));
  }
  // The divider is added together with its item, so a missing or blank branch does not leave two
  // dividers side by side.
  if (!trim_white_space(s.branch).empty()) {
    group.child(status_divider(p))
        .child(status_item(status_bar_text(Branch, ru, s.branch), p, true, false, false));
  }
  // With 12 nodes and 30 edges this reads "12 nodes / 30 links".
  group.child(status_divider(p))
      .child(status_item(status_bar_text(Nodes, ru, std::to_string(s.nodes)) + " / " +
                             status_bar_text(Links, ru, std::to_string(s.edges)),
                         p, true, false, false));
  // The second number counts files: 3 problems in 2 files read "Problems 3 / 2". The item takes
  // the danger colour as soon as there is one problem.
  group.child(status_divider(p))
      .child(status_item(status_bar_text(Problems, ru, std::to_string(s.problems)) + " / " +
                             std::to_string(s.problem_files),
                         p, true, false, s.problems != 0));
  LspLabel lsp = lsp_status_label(s.lsp_status, ru);
  // Just the text is moved out of lsp, so reading lsp.danger in the same call is sound in
  // whichever order the arguments are evaluated.
  group.child(status_divider(p))
      .child(status_item(std::move(lsp.text), p, true, false, lsp.danger));
  return group;
}

// The fill lies absolutely positioned inside the relative track, and its width comes already
// limited to the track's, so nothing here has to clamp it.
Div indexing_group(const StatusSnapshot& s) {
  const ThemePalette& p = *s.palette;
  IndexingLabels labels = indexing_labels(s.indexing_done, s.indexing_total, s.indexing_active,
                                          s.indexing_phase, s.is_ru);
  return div()
      .flex()
      .items_center()
      .gap(px(8))
      .min_w(px(0))
      .child(div()
                 .id("status-indexing-track")
                 .relative()
                 .w(px(kIndexingTrackWidth))
                 .h(px(7))
                 .flex_shrink_0()
                 .rounded(9999)
                 .bg(rgb(p.border_strong))
                 .child(div()
                            .id("status-indexing-fill")
                            .absolute()
                            .top(px(0))
                            .left(px(0))
                            .h(px(7))
                            .w(px(labels.fill_width))
                            .rounded(9999)
                            .bg(rgb(p.accent))))
      .child(status_item(std::move(labels.phase), p, false, true, false))
      .child(status_divider(p))
      .child(status_item(std::move(labels.count), p, true, false, false));
}

// The latest message shows while the indexing progress does not and it holds more than white
// space.
bool shows_status_text(const StatusSnapshot& s) {
  // StatusBar::render asks this too, so a hidden message loses its hover mark by the same rule
  // that hides it.
  return !s.indexing_visible && !trim_white_space(s.status_text).empty();
}

// Its whole text above it while the pointer rests on it: a message cut with "…" stays readable.
Div status_message(const std::string& id, const std::string& message, std::uint32_t colour,
                   const ThemePalette& p, bool hovered, WeakEntity<StatusBar> bar) {
  // The id names the element, is the value stored in hovered_message and is the stem of the tip's
  // id, so each message shown needs its own.
  Div item = div()
                 .id(id)
                 .min_w(px(0))
                 .overflow_hidden()
                 .text_size(px(10))
                 .text_color(rgb(colour))
                 .truncate()
                 .on_hover([bar, id](const bool& inside, Window&, App& app) {
                   // This runs after status_message has returned, hence the copy of id instead of
                   // a reference; the weak handle does not keep the bar alive.
                   bar.update(app, [&](StatusBar& b, Context<StatusBar>& cx) {
                     if (inside) {
                       b.hovered_message = id;
                     } else if (b.hovered_message == id) {
                       b.hovered_message.reset();
                     } else {
                       // When the pointer goes from one message to another, the new one's enter
                       // may come before the old one's leave. The mark then already names the new
                       // message, so the late leave must neither clear it nor cause a redraw.
                       return;
                     }
                     cx.notify();
                   });
                 })
                 .child(text(message));
  if (hovered) {
    // The tip repeats the message in the same colour, but wrapped within 480 px where the line
    // itself is truncated.
    item.child(overlay(tip_box(p, id + "-tip")
                           .max_w(px(480))
                           .wrap()
                           .text_color(rgb(colour))
                           .child(text(message)))
                   .attach(Corner::TopRight)
                   .offset({0, 6}));
  }
  return item;
}

// At most one id is hovered, so at most one message gets its tip. Comparing an empty optional with
// an id gives false, so no check is needed before the comparisons.
Div right_group(const StatusSnapshot& s, const std::optional<std::string>& hovered,
                WeakEntity<StatusBar> bar) {
  const ThemePalette& p = *s.palette;
  Div group = div().flex().items_center().justify_end().gap(px(8)).min_w(px(0));
  // Progress and update state share one place: while progress shows, the update state is absent,
  // even if an update is being installed.
  if (s.indexing_visible) {
    group.child(indexing_group(s));
  } else {
    UpdateLabel update = update_label(s.update, s.is_ru);
    group.child(status_item(std::move(update.text), p, true, update.accent, update.danger)
                    .flex_shrink(1000));
  }
  group.child(status_divider(p))
      .child(status_item(std::string(language_badge(s.locale)), p, true, false, false));
  // The update state and the account give up their room before a message does.
  group.child(
      div()
          .flex_shrink(1000)
          .max_w(px(220))
          .overflow_hidden()
          .text_size(px(10))
          .text_color(rgb(p.text_secondary))
          .truncate()
          .child(text(account_chip_text({s.email, s.token, s.validation_failed}, s.is_ru))));
  if (shows_status_text(s)) {
    group.child(status_divider(p))
        .child(status_message("status-message", s.status_text, p.text, p,
                              hovered == "status-message", bar));
  }
  // What could not be read at start stands until the user presses it away.
  if (s.store_read_failure) {
    group.child(status_divider(p))
        .child(
            status_message("status-read-failure", *s.store_read_failure, p.danger, p,
                           hovered == "status-read-failure", bar)
                .cursor_pointer()
                .on_mouse_down(MouseButton::Left, [bar](const MouseDownEvent&, Window&, App& app) {
                  bar.update(app, [](StatusBar& b, Context<StatusBar>& cx) {
                    // Clears the member in the shared state, not a copy, so the next snapshot
                    // finds no notice. The write lock ends with this statement, before the redraw
                    // reads the member again.
                    b.state->store_read_failure.write()->reset();
                    // The notice vanishes under the pointer, so its own leave event cannot be
                    // relied on to clear the mark.
                    b.hovered_message.reset();
                    cx.notify();
                  });
                }));
  }
  // A failing save of the settings stands until a save succeeds, whatever shows beside it.
  if (s.store_save_failure) {
    // There is no press handler here, unlike the read failure: the notice goes when the state's
    // member becomes empty.
    group.child(status_divider(p))
        .child(status_message("status-save-failure", *s.store_save_failure, p.danger, p,
                              hovered == "status-save-failure", bar));
  }
  return group;
}

}  // namespace

// The braces fill the fields in their declared order, so a field added to the class must be
// matched here. The state must not be null, since render dereferences it unchecked.
Entity<StatusBar> StatusBar::create(Window&, App& app, std::shared_ptr<AppState> state) {
  return app.new_entity<StatusBar>([&](Context<StatusBar>&) {
    return StatusBar{std::move(state), std::nullopt};
  });
}

Div status_item(std::string label, const ThemePalette& p, bool muted, bool accent, bool danger) {
  // The flags are ranked, so a caller may set several: the update item passes muted as true and
  // still turns to accent or danger when its label asks for it.
  const std::uint32_t colour = danger   ? p.danger
                               : accent ? p.accent
                               : muted  ? p.text_secondary
                                        : p.info_text;
  return div()
      .flex()
      .items_center()
      .text_size(px(10))
      .text_color(rgb(colour))
      .truncate()
      .child(text(std::move(label)));
}

// Without the ban on shrinking, a crowded bar could squeeze the 1 px line away.
Div status_divider(const ThemePalette& p) {
  return div().w(px(1)).h(px(12)).flex_shrink_0().bg(rgb(p.border_strong));
}

AnyElement StatusBar::render(Window&, Context<StatusBar>& cx) {
  const StatusSnapshot s = take_snapshot(*state);
  // A message that disappeared under the pointer may send no leave event. If its id stayed, a
  // later message with the same id would open its tip with the pointer elsewhere. This comes
  // before right_group reads the mark, so no further redraw is needed.
  if (hovered_message == "status-message" && !shows_status_text(s)) hovered_message.reset();
  if (hovered_message == "status-save-failure" && !s.store_save_failure) hovered_message.reset();
  if (hovered_message == "status-read-failure" && !s.store_read_failure) hovered_message.reset();
  const ThemePalette& p = *s.palette;
  return div()
      .id("status-bar")
      .w_full()
      .h(px(20))
      .flex_grow(0)
      .flex_shrink(0)
      .flex()
      .items_center()
      .justify_between()
      .gap(px(8))
      .p_x(px(8))
      .border_t()
      .border_color(rgb(p.border))
      .bg(rgb(p.info_soft))
      .text_color(rgb(p.info_text))
      // The left side gives up its room first: a message keeps as much of its text as the bar
      // holds.
      .child(left_group(s).flex_shrink(1000))
      .child(right_group(s, hovered_message, cx.weak_entity()));
}

}  // namespace vy::app
