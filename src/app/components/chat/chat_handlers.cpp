// What the panel's controls do: send, stop, the two dialogs, "+", the fold toggles and the proposal
// card's file rows.

#include <utility>

#include "app/components/chat/chat_view.h"
#include "app/state/document_ops.h"

namespace vy::app {

using ui::Context;

void ChatView::on_send_click(Context<ChatView>& cx) {
  // Held in a string of its own, so submit_input does not depend on the input field keeping its
  // text.
  std::string text = input.read(cx.app()).content();
  submit_input(std::move(text), cx);
}

void ChatView::on_stop_click(Context<ChatView>& cx) {
  stop_run(cx);
  cx.notify();
}

// The two dialogs exclude each other: opening one lowers the other's flag.
void ChatView::open_model_picker(Context<ChatView>& cx) {
  *state->model_picker_modal.write() = true;
  *state->chat_history_modal.write() = false;
  // The workspace draws the dialog: it renders again in this very frame.
  raise_ui_revision(*state);
  cx.notify();
}

void ChatView::open_chat_history(Context<ChatView>& cx) {
  *state->chat_history_modal.write() = true;
  *state->model_picker_modal.write() = false;
  raise_ui_revision(*state);
  cx.notify();
}

void ChatView::new_chat(Context<ChatView>& cx) {
  // A busy run is stopped first, while the conversation it belongs to is still the current one.
  if (is_busy()) stop_run(cx);
  start_new_chat(*state);
  *state->chat_history_modal.write() = false;
  *state->model_picker_modal.write() = false;
  raise_ui_revision(*state);
  cx.notify();
}

namespace {

// insert reports false for a key already present, so the first call adds it and the second removes
// it.
void toggle_key(std::unordered_set<std::string>& set, const std::string& key) {
  if (!set.insert(key).second) set.erase(key);
}

}  // namespace

void ChatView::toggle_reasoning_fold(const std::string& key, Context<ChatView>& cx) {
  // Taken before the set changes, while the list still has the layout on screen.
  keep_list_position();
  toggle_key(collapsed_reasoning, key);
  cx.notify();
}

void ChatView::toggle_group_fold(const std::string& key, Context<ChatView>& cx) {
  keep_list_position();
  toggle_key(collapsed_groups, key);
  cx.notify();
}

// Pins the list to the row at the top of the viewport. Without such a row the earlier anchor
// stays, but following the end is switched off all the same.
void ChatView::keep_list_position() {
  if (std::optional<ScrollAnchor> a = anchor_at_viewport_top(scroll_handle)) {
    scroll_anchor = ChatScrollAnchor{a->row, a->x, a->row_offset};
  }
  scroll_to_bottom = false;
}

void ChatView::select_proposal_file(const std::string& path, Context<ChatView>& cx) {
  // The write handle is a temporary that ends with this statement, before open_path is given the
  // state.
  state->review.write()->selected_file = path;
  open_path(state, path);
  cx.notify();
}

void ChatView::send_preset(std::string prompt, ArchitectRequestKind kind, Context<ChatView>& cx) {
  send_message(std::move(prompt), kind, cx);
}

}  // namespace vy::app
