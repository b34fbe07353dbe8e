// The execution view's state: its two inputs, the command history and renaming.

#include "app/components/execution/execution_view.h"

#include <utility>

#include "app/components/execution/execution_panel_texts.h"
#include "app/state/terminal_ops.h"
#include "core/support/unicode.h"

namespace vy::app {

using namespace ui;

// The constructor is private, so the view is built in a lambda inside this static member. The
// lambda captures the arguments by reference and moves `state` out, so it must run once, before
// new_entity returns.
Entity<ExecutionView> ExecutionView::create(Window& window, App& app,
                                            std::shared_ptr<AppState> state) {
  return app.new_entity<ExecutionView>(
      [&](Context<ExecutionView>& cx) { return ExecutionView(std::move(state), window, cx); });
}

// Both inputs must exist before they are subscribed to. The history is copied from the state once,
// here; after that submit_command adds to the view's copy and to the state separately.
ExecutionView::ExecutionView(std::shared_ptr<AppState> state, Window& window,
                             Context<ExecutionView>& cx)
    : state_(std::move(state)) {
  terminal_input_ = TextInput::create(window, cx.app(), "");
  const bool russian = ui_locale_is_russian(*state_);
  rename_input_ = TextInput::create(
      window, cx.app(), std::string(execution_text(ExecutionText::RenamePlaceholder, russian)));
  rename_input_.update(cx.app(),
                       [](TextInput& in, Context<TextInput>& icx) { in.set_compact(true, icx); });
  cx.subscribe<TextInputEvent>(
      terminal_input_, [](ExecutionView& self, const TextInputEvent& e,
                          Context<ExecutionView>& vcx) { self.on_terminal_input_event(e, vcx); });
  cx.subscribe<TextInputEvent>(
      rename_input_, [](ExecutionView& self, const TextInputEvent& e, Context<ExecutionView>& vcx) {
        self.on_rename_input_event(e, vcx);
      });
  command_history_ = *state_->terminal_history.read();
}

namespace {

void set_input(const Entity<TextInput>& input, App& app, std::string text) {
  input.update(app,
               [&](TextInput& in, Context<TextInput>& cx) { in.set_text(std::move(text), cx); });
}

void clear_input(const Entity<TextInput>& input, App& app) {
  input.update(app, [](TextInput& in, Context<TextInput>& cx) { in.clear(cx); });
}

}  // namespace

// The cursor is either empty (not browsing) or an index below the history's size. With three
// commands, Up from an empty cursor gives 2, then 1, then 0, and stays at 0 so the unsigned index
// can't wrap. Down from 1 gives 2; one more Down finds 2 + 1 < 3 false, so it drops the cursor and
// empties the input.
void ExecutionView::navigate_history(int direction, Context<ExecutionView>& cx) {
  const std::size_t n = command_history_.size();
  if (n == 0) return;
  if (direction < 0) {
    history_cursor_ = history_cursor_ ? (*history_cursor_ == 0 ? 0 : *history_cursor_ - 1) : n - 1;
    set_input(terminal_input_, cx.app(), command_history_[*history_cursor_]);
  } else if (history_cursor_ && *history_cursor_ + 1 < n) {
    history_cursor_ = *history_cursor_ + 1;
    set_input(terminal_input_, cx.app(), command_history_[*history_cursor_]);
  } else {
    history_cursor_.reset();
    clear_input(terminal_input_, cx.app());
  }
  cx.notify();
}

// A blank command returns before anything changes, so the input and the cursor stay as they were.
void ExecutionView::submit_command(std::string text, Context<ExecutionView>& cx) {
  const std::string command(trim_white_space(text));
  if (command.empty()) return;
  // Only an immediate repeat is skipped: "ls", "ls" leaves one entry, while "ls", "pwd", "ls"
  // leaves three. The state's history is still handed the command in both cases.
  if (command_history_.empty() || command_history_.back() != command) {
    command_history_.push_back(command);
  }
  history_cursor_.reset();
  push_terminal_history(*state_, command);
  submit_terminal_command(state_, command);
  // Read after the command is submitted, so it holds the tab that is active at that point.
  refocus_after_run_ = state_->terminal_tabs.read()->active_tab_id;
  clear_input(terminal_input_, cx.app());
  cx.notify();
}

void ExecutionView::on_terminal_input_event(const TextInputEvent& event,
                                            Context<ExecutionView>& cx) {
  if (const auto* submitted = event.get<TextInputEvent::Submitted>()) {
    submit_command(submitted->text, cx);
  } else if (event.get<TextInputEvent::NavigateUp>()) {
    navigate_history(-1, cx);
  } else if (event.get<TextInputEvent::NavigateDown>()) {
    navigate_history(1, cx);
  } else if (event.get<TextInputEvent::Dismissed>()) {
    // Dropping the cursor along with the text makes the next Up start again from the newest
    // command.
    clear_input(terminal_input_, cx.app());
    history_cursor_.reset();
    cx.notify();
  }
}

void ExecutionView::on_rename_input_event(const TextInputEvent& event, Context<ExecutionView>& cx) {
  if (const auto* submitted = event.get<TextInputEvent::Submitted>()) {
    // A submit with no rename under way is ignored. Otherwise the tab id is used before it is
    // reset, and the text is passed on untrimmed.
    if (!renaming_tab_) return;
    rename_terminal_tab(*state_, *renaming_tab_, submitted->text);
    renaming_tab_.reset();
    clear_input(rename_input_, cx.app());
    cx.notify();
  } else if (event.get<TextInputEvent::Dismissed>()) {
    renaming_tab_.reset();
    clear_input(rename_input_, cx.app());
    cx.notify();
  }
}

// A rename already in progress is replaced without being saved. The input starts empty, not with
// the tab's present caption.
void ExecutionView::start_renaming(std::uint64_t tab_id, Window& window,
                                   Context<ExecutionView>& cx) {
  renaming_tab_ = tab_id;
  clear_input(rename_input_, cx.app());
  rename_input_.read(cx.app()).focus_handle().focus(window);
  cx.notify();
}

}  // namespace vy::app
