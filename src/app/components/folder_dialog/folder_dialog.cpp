/*
 * Shows a modal dialog for browsing folders and hands the chosen path, or nothing on cancel, to a
 * completion that runs at most once. The typed path, the parent button and the rows all lead to
 * open_folder, which clears the list and reads the subfolders on a background thread; a generation
 * number lets only the newest listing in. Choosing and cancelling both end in finish, after which
 * the dialog ignores further input and draws an empty element until its owner drops it.
 */
#include "app/components/folder_dialog/folder_dialog.h"

#include <utility>

#include "app/assets/theme_palette.h"
#include "app/components/folder_dialog/folder_dialog_texts.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace texts = folder_dialog_texts;
using namespace ui;

namespace {

std::string say(const AppState& state, texts::Pair pair) {
  return localized(state, pair.english, pair.russian);
}

// The two button looks of the window's dialogs.
Div dialog_button(const ThemePalette& palette, std::string id, std::string label, bool primary) {
  // The hover colours are worked out here so that the handler below copies three values and not
  // the whole palette.
  const Rgba hover_bg = rgb(primary ? palette.accent : palette.bg_selected);
  const Rgba hover_border = rgb(primary ? palette.accent_strong : palette.border_strong);
  const Rgba hover_text = rgb(primary ? palette.bg : palette.text);
  return div()
      .id(std::move(id))
      .flex()
      .items_center()
      .justify_center()
      .h(px(40))
      .p_x(rems(1))
      .rounded(8)
      .border()
      .border_color(rgb(palette.border))
      .bg(rgb(primary ? palette.accent_soft : palette.bg_raised))
      .text_color(rgb(primary ? palette.accent : palette.text))
      .cursor_pointer()
      .hover([=](HoverStyle& h) {
        h.background = hover_bg;
        h.border_color = hover_border;
        h.text_color = hover_text;
      })
      .child(text(std::move(label)));
}

}  // namespace

FolderDialog::FolderDialog(std::shared_ptr<AppState> state, Entity<TextInput> path_input,
                           FocusHandle focus, Completion on_done)
    : state_(std::move(state)),
      path_input_(std::move(path_input)),
      focus_(std::move(focus)),
      on_done_(std::move(on_done)) {}

Entity<FolderDialog> FolderDialog::create(Window& window, App& app, std::shared_ptr<AppState> state,
                                          std::optional<std::string> start_folder,
                                          Completion on_done) {
  Entity<TextInput> input = TextInput::create(window, app, "");
  auto dialog = app.new_entity<FolderDialog>([&](Context<FolderDialog>& cx) {
    // The field and the dialog are separate entities, so its typing, Enter, Escape and arrow keys
    // arrive as events; the subscription sends them on to on_path_event.
    cx.subscribe<TextInputEvent>(
        input, [](FolderDialog& self, const TextInputEvent& e, Context<FolderDialog>& cx) {
          self.on_path_event(e, cx);
        });
    return FolderDialog(std::move(state), input, cx.focus_handle(), std::move(on_done));
  });
  const std::filesystem::path start = dialog_start_folder(start_folder);
  // The first listing starts through an update once the entity exists, so its background job can
  // report back to the finished object.
  dialog.update(
      app, [&](FolderDialog& self, Context<FolderDialog>& cx) { self.open_folder(start, cx); });
  // With the focus in the path field, the user can type or use the arrow keys straight away.
  window.focus(input.read(app).focus_handle());
  return dialog;
}

void FolderDialog::open_folder(std::filesystem::path folder, Context<FolderDialog>& cx) {
  if (finished()) return;
  folder_ = std::move(folder);
  // Everything tied to the previous folder goes before the new listing starts. Otherwise an old
  // row could be joined to the new folder_ and opened or chosen as a path that does not exist.
  subfolders_.clear();
  selected_.reset();
  problem_.reset();
  loading_ = true;
  scroll_.set_offset({0, 0});
  // Numbers this request. If A is opened as 1 and B as 2 before A has been read, A's result comes
  // back with 1, no longer matches, and is dropped, so its rows do not appear under B.
  const std::uint64_t generation = ++listing_generation_;
  path_input_.update(cx.app(), [&](TextInput& input, Context<TextInput>& icx) {
    input.set_text(path_text(folder_), icx);
  });
  // A folder of ten thousand entries takes a while to read: the UI thread only gets the result.
  state_->runtime->spawn_blocking([folder = folder_, generation, weak = cx.weak_entity(),
                                   executor = cx.executor()](std::stop_token) {
    // This part runs off the UI thread and uses only its own copy of the path; the dialog's
    // members are touched in the posted function below.
    auto listing = list_subfolders(folder);
    executor.post([weak, generation, listing = std::move(listing)](App& app) mutable {
      // The handle is weak because the dialog may have been closed while the folder was being
      // read.
      weak.update(app, [&](FolderDialog& self, Context<FolderDialog>& cx) {
        if (self.listing_generation_ != generation || self.finished()) return;
        self.loading_ = false;
        if (listing) {
          self.subfolders_ = std::move(*listing);
        } else {
          // The rows were already cleared when the folder was opened, so a failed listing leaves
          // an empty list beside the problem.
          self.problem_ = listing.error();
        }
        cx.notify();
      });
    });
  });
  // Draws the loading state now; the arriving result asks for a second drawing.
  cx.notify();
}

void FolderDialog::open_parent(Context<FolderDialog>& cx) {
  // "/home" has a relative part and leads to "/". "/" has none and counts as its own parent, so
  // there the button only reads the same folder again.
  open_folder(folder_.has_relative_path() ? folder_.parent_path() : folder_, cx);
}

void FolderDialog::open_selected(Context<FolderDialog>& cx) {
  // Does nothing without a highlighted row; the bounds test keeps an index that no longer fits the
  // list from being used.
  if (!selected_ || *selected_ >= subfolders_.size()) return;
  open_folder(folder_ / subfolders_[*selected_], cx);
}

void FolderDialog::select(std::optional<std::size_t> row, Context<FolderDialog>& cx) {
  if (finished()) return;
  // An empty value drops the highlight and leaves the scroll position alone.
  selected_ = row;
  if (row) scroll_.scroll_to_item(*row, ScrollStrategy::Nearest);
  cx.notify();
}

void FolderDialog::choose(Context<FolderDialog>& cx) {
  // Only a folder reported missing blocks the choice. One that cannot be listed, or whose listing
  // is still running, can be chosen.
  if (finished() || problem_ == FolderListingProblem::Missing) return;
  std::filesystem::path chosen = folder_;
  // A highlighted row goes before the folder being shown: with "/home" open and "work"
  // highlighted, the result is "/home/work".
  if (selected_ && *selected_ < subfolders_.size()) chosen /= subfolders_[*selected_];
  finish(chosen.string(), cx);
}

void FolderDialog::cancel(Context<FolderDialog>& cx) {
  if (finished()) return;
  finish(std::nullopt, cx);
}

void FolderDialog::finish(std::optional<std::string> folder, Context<FolderDialog>& cx) {
  // Taking the completion out of the member means a second call would find nothing to run, so the
  // owner hears of the result once.
  Completion done = std::exchange(on_done_, nullptr);
  // After the update: the owner may close this dialog or update it from the completion.
  cx.app().defer([done = std::move(done), folder = std::move(folder)]() mutable {
    if (done) done(std::move(folder));
  });
  // The next drawing finds the dialog finished and shows neither card nor backdrop.
  cx.notify();
}

void FolderDialog::on_path_event(const TextInputEvent& event, Context<FolderDialog>& cx) {
  if (const auto* submitted = event.get<TextInputEvent::Submitted>()) {
    // A row highlighted with the arrow keys is what Enter opens; typing drops the highlight.
    if (selected_) return open_selected(cx);
    // Blank input is ignored. Other text is resolved together with the folder now shown.
    const std::string_view typed = trim_white_space(submitted->text);
    if (!typed.empty()) open_folder(resolve_typed_folder(typed, folder_), cx);
  } else if (const auto* changed = event.get<TextInputEvent::Changed>()) {
    // A change whose text is just the current folder's own path, as open_folder writes it, is not
    // typing and leaves the highlight in place.
    if (selected_ && *changed->text != path_text(folder_)) select({}, cx);
  } else if (event.get<TextInputEvent::Dismissed>()) {
    cancel(cx);
  } else if (event.get<TextInputEvent::NavigateDown>()) {
    move_selection(1, cx);
  } else if (event.get<TextInputEvent::NavigateUp>()) {
    move_selection(-1, cx);
  }
}

void FolderDialog::move_selection(int step, Context<FolderDialog>& cx) {
  // This also covers the time while a listing is running, since open_folder has emptied the list.
  if (subfolders_.empty()) return;
  // With nothing highlighted, either arrow starts at the first row. The highlight stops at the
  // ends and does not wrap: among 5 rows, down from 4 stays at 4 and up from 0 stays at 0.
  std::size_t row = 0;
  if (selected_) {
    if (step < 0) {
      // The index is unsigned, so 0 is handled apart; 0 - 1 would become a huge number.
      row = *selected_ == 0 ? 0 : *selected_ - 1;
    } else {
      row = std::min(*selected_ + 1, subfolders_.size() - 1);
    }
  }
  select(row, cx);
}

// Handles the keys that reach the card itself; the path field reports its own through
// on_path_event, and both use the same methods.
void FolderDialog::on_key(const KeyDownEvent& event, Window& window, Context<FolderDialog>& cx) {
  const Keystroke& k = event.keystroke;
  // A key held with any modifier is left to other handlers.
  if (k.modifiers != Modifiers{}) return;
  if (k.key == "escape") {
    cancel(cx);
  } else if (k.key == "enter") {
    // Unlike Enter in the path field, this only opens a highlighted row, as there is no typed text
    // to fall back on.
    open_selected(cx);
  } else if (k.key == "down") {
    move_selection(1, cx);
  } else if (k.key == "up") {
    move_selection(-1, cx);
  } else {
    // Leaves before the stop below, so keys the dialog does not use travel on while the four it
    // handles go no further.
    return;
  }
  window.stop_propagation();
}

AnyElement FolderDialog::render(Window&, Context<FolderDialog>& cx) {
  // The completion is deferred, so a drawing can still come between finish and the owner dropping
  // the dialog.
  if (finished()) return div().id("folder-dialog-closed");
  const ThemePalette& palette = theme_palette(*state_->theme_mode.read());
  // The card may be squeezed to 82 percent of kWidth, but not below 560 px.
  const float min_width = std::max(0.82f * kWidth, 560.f);
  Div card = div()
                 .id("folder-dialog-card")
                 .key_context("FolderDialog")
                 .track_focus(focus_)
                 .flex_col()
                 .w(px(kWidth))
                 .max_w(px(kWidth))
                 .min_w(px(min_width))
                 .h(px(kHeight))
                 .max_h(px(kHeight))
                 .min_h(px(240))
                 .rounded(12)
                 .border()
                 .border_color(rgb(palette.border))
                 .bg(rgb(palette.bg))
                 .text_color(rgb(palette.text))
                 .shadow({BoxShadow{rgba(0x00000040), {0, 25}, 50, -12}})
                 .overflow_hidden()
                 .on_key_down(cx.listener<KeyDownEvent>(
                     [](FolderDialog& self, const KeyDownEvent& e, Window& w,
                        Context<FolderDialog>& cx) { self.on_key(e, w, cx); }))
                 .child(div().flex_1().min_h(px(0)).flex_col().child(render_body(cx)));
  // The backdrop handler holds the dialog weakly; a press outside the card counts as cancelling.
  auto weak = cx.weak_entity();
  return div()
      .id("folder-dialog")
      .child(modal_layer(std::move(card))
                 .backdrop(rgba(0x0f172a88))
                 .on_backdrop_press([weak](Window&, App& app) {
                   weak.update(
                       app, [](FolderDialog& self, Context<FolderDialog>& cx) { self.cancel(cx); });
                 }));
}

AnyElement FolderDialog::render_body(Context<FolderDialog>& cx) {
  const ThemePalette& palette = theme_palette(*state_->theme_mode.read());
  const AppState& state = *state_;
  Div path_row =
      div()
          .flex()
          .items_center()
          .gap(px(8))
          .child(div().id("folder-dialog-path").flex_1().min_w(px(0)).flex_col().child(path_input_))
          .child(dialog_button(palette, "folder-dialog-up", say(state, texts::kParent), false)
                     .on_mouse_down(MouseButton::Left,
                                    cx.listener<MouseDownEvent>(
                                        [](FolderDialog& self, const MouseDownEvent&, Window&,
                                           Context<FolderDialog>& cx) { self.open_parent(cx); })));
  // Stays empty without a problem, and then no message row is built. At most one of the two tests
  // holds, as problem_ has a single value.
  std::optional<std::string> message;
  if (problem_ == FolderListingProblem::Unreadable) message = say(state, texts::kUnreadable);
  if (problem_ == FolderListingProblem::Missing) message = say(state, texts::kMissing);
  Div buttons =
      div()
          .flex()
          .justify_end()
          .gap(px(8))
          .child(dialog_button(palette, "folder-dialog-cancel", say(state, texts::kCancel), false)
                     .on_mouse_down(MouseButton::Left,
                                    cx.listener<MouseDownEvent>(
                                        [](FolderDialog& self, const MouseDownEvent&, Window&,
                                           Context<FolderDialog>& cx) { self.cancel(cx); })))
          .child(dialog_button(palette, "folder-dialog-choose", say(state, texts::kChoose), true)
                     .on_mouse_down(MouseButton::Left,
                                    cx.listener<MouseDownEvent>(
                                        [](FolderDialog& self, const MouseDownEvent&, Window&,
                                           Context<FolderDialog>& cx) { self.choose(cx); })));
  // In this column only the list's frame is set to grow, so it takes the height that the title,
  // path row, message and buttons leave.
  return div()
      .flex_1()
      .min_h(px(0))
      .flex_col()
      .gap(px(12))
      .p(rems(1))
      .child(div().text_size(px(16)).font_weight(600).child(text(say(state, texts::kTitle))))
      .child(std::move(path_row))
      .when(message.has_value(),
            [&](Div& d) {
              d.child(div()
                          .id("folder-dialog-message")
                          .text_color(rgb(palette.danger))
                          .child(text(std::move(*message))));
            })
      .child(render_list(cx))
      .child(std::move(buttons));
}

AnyElement FolderDialog::render_list(Context<FolderDialog>& cx) {
  const ThemePalette& palette = theme_palette(*state_->theme_mode.read());
  Div frame = div()
                  .id("folder-dialog-list-frame")
                  .flex_1()
                  .min_h(px(0))
                  .flex_col()
                  .rounded(8)
                  .border()
                  .border_color(rgb(palette.border))
                  .bg(rgb(palette.bg_inset))
                  .overflow_hidden();
  // An empty list with a problem gets past this test on purpose of the condition: the frame stays
  // blank, and the message in render_body explains it instead of the text for an empty folder.
  if (loading_ || (subfolders_.empty() && !problem_)) {
    return std::move(frame)
        .p(px(8))
        .text_color(rgb(palette.text_secondary))
        .child(text(say(*state_, loading_ ? texts::kLoading : texts::kEmpty)));
  }
  // The list is told a fixed row height, so render_rows has to give each row exactly kRowHeight.
  return std::move(frame).child(
      uniform_list("folder-dialog-list", subfolders_.size(),
                   cx.processor<std::size_t, std::size_t>(
                       [](FolderDialog& self, std::size_t begin, std::size_t end, Window&,
                          Context<FolderDialog>& cx) { return self.render_rows(begin, end, cx); }),
                   {.row_height = kRowHeight})
          .track_scroll(scroll_)
          .flex_1()
          .min_h(px(0)));
}

std::vector<AnyElement> FolderDialog::render_rows(std::size_t begin, std::size_t end,
                                                  Context<FolderDialog>& cx) {
  const ThemePalette& palette = theme_palette(*state_->theme_mode.read());
  const Rgba hover = rgb(palette.bg_selected);
  std::vector<AnyElement> rows;
  rows.reserve(end - begin);
  // The count was taken when the frame was drawn, so the range is checked against the list as it
  // is now.
  for (std::size_t i = begin; i < end && i < subfolders_.size(); ++i) {
    // Comparing the optional with an index is false when nothing is highlighted.
    const bool selected = selected_ == i;
    rows.push_back(
        div()
            .id("folder-" + std::to_string(i))
            .flex()
            .items_center()
            .gap(px(8))
            .h(px(kRowHeight))
            .p_x(px(10))
            .cursor_pointer()
            .when(selected, [&](Div& d) { d.bg(rgb(palette.accent_soft)); })
            .hover([hover](HoverStyle& h) { h.background = hover; })
            .on_mouse_down(MouseButton::Left, cx.listener<MouseDownEvent>(
                                                  [i](FolderDialog& self, const MouseDownEvent& e,
                                                      Window&, Context<FolderDialog>& cx) {
                                                    // Selecting comes first because open_selected works
                                                    // from selected_. The first press of a double click
                                                    // highlights the row, and the second highlights it
                                                    // again and opens it.
                                                    self.select(i, cx);
                                                    if (e.click_count >= 2) self.open_selected(cx);
                                                  }))
            .child(svg("icons/folder.svg").size(px(14)).text_color(rgb(palette.text_secondary)))
            .child(div().no_wrap().child(text(subfolders_[i]))));
  }
  return rows;
}

}  // namespace vy::app
