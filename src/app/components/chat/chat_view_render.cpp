// The assistant panel's drawing: what the render reads, in order, and the frame that places the
// sections (thread bar, proposal card, message list or welcome card, composer). Without a
// workspace the whole panel is the still no-workspace panel.

#include "app/components/chat/chat_view.h"
#include "app/components/chat/panel/composer.h"
#include "app/components/chat/panel/message_list.h"
#include "app/components/chat/panel/message_list_model.h"
#include "app/components/chat/panel/no_workspace_panel.h"
#include "app/components/chat/panel/panel_texts.h"
#include "app/components/chat/panel/thread_bar.h"
#include "app/components/chat/panel/welcome_card.h"
#include "app/components/chat/run_texts.h"
#include "app/state/chat/chat_thread_ops.h"
#include "app/state/review_diffs.h"

namespace vy::app {
namespace {

using ui::div;
using ui::px;

// Handlers that reach the live view through a weak handle; a press after the view is gone does
// nothing.
PanelActions panel_actions(ui::Context<ChatView>& cx) {
  auto weak = cx.weak_entity();
  ui::App* app = &cx.app();
  // Wraps a function of view, arguments and context into a callable that takes the arguments
  // alone: toggle_group called with a key becomes f(v, key, c). The weak handle, the app pointer
  // and f are captured by value, so the callables stay usable after this function returns, but the
  // app must outlive them.
  auto run = [weak, app](auto f) {
    return [weak, app, f](auto&&... args) {
      // The arguments are passed on as lvalues, so a function that takes its string by value, like
      // the one for send_preset, gets its own copy to move from.
      weak.update(*app, [&](ChatView& v, ui::Context<ChatView>& c) { f(v, args..., c); });
    };
  };
  PanelActions a;
  a.toggle_group = run([](ChatView& v, const std::string& key, ui::Context<ChatView>& c) {
    v.toggle_group_fold(key, c);
  });
  a.toggle_reasoning = run([](ChatView& v, const std::string& key, ui::Context<ChatView>& c) {
    v.toggle_reasoning_fold(key, c);
  });
  a.send_preset = run([](ChatView& v, std::string prompt, ArchitectRequestKind kind,
                         ui::Context<ChatView>& c) { v.send_preset(std::move(prompt), kind, c); });
  a.open_history = run([](ChatView& v, ui::Context<ChatView>& c) { v.open_chat_history(c); });
  a.new_chat = run([](ChatView& v, ui::Context<ChatView>& c) { v.new_chat(c); });
  a.select_file = run([](ChatView& v, const std::string& path, ui::Context<ChatView>& c) {
    v.select_proposal_file(path, c);
  });
  // The four proposal actions end with a notify whatever path they took, so one that was refused
  // repaints the panel too.
  a.apply = run([](ChatView& v, ui::Context<ChatView>& c) {
    v.apply_proposal(c);
    c.notify();
  });
  a.apply_auto_fix = run([](ChatView& v, ui::Context<ChatView>& c) {
    v.apply_proposal_with_auto_heal(c);
    c.notify();
  });
  a.rework = run([](ChatView& v, ui::Context<ChatView>& c) {
    v.rework_proposal(c);
    c.notify();
  });
  a.discard = run([](ChatView& v, ui::Context<ChatView>& c) {
    v.discard_proposal(c);
    c.notify();
  });
  a.send = run([](ChatView& v, ui::Context<ChatView>& c) { v.on_send_click(c); });
  a.stop = run([](ChatView& v, ui::Context<ChatView>& c) { v.on_stop_click(c); });
  a.open_model_picker = run([](ChatView& v, ui::Context<ChatView>& c) { v.open_model_picker(c); });
  return a;
}

// Gathers the list's memory from the view and the cache into one value. The render passes it to
// run_list_bookkeeping and writes the result back with store_book. The two functions mirror each
// other: a field added to only one of them would be lost or reset between frames.
MessageListBook book_of(const ChatView& v, const ChatPanelCache& cache) {
  MessageListBook b;
  if (v.scroll_anchor) {
    b.scroll_anchor = ScrollAnchor{v.scroll_anchor->row, v.scroll_anchor->horizontal,
                                   v.scroll_anchor->row_offset};
  }
  b.rendered_thread_id = v.rendered_thread_id;
  // The extent is passed on only when both sides are known; with just a width or just a height the
  // book holds none.
  if (v.last_scroll_max.width && v.last_scroll_max.height) {
    b.last_scroll_max = ui::Size{*v.last_scroll_max.width, *v.last_scroll_max.height};
  }
  b.content_fingerprint = v.content_fingerprint;
  b.last_message_count = v.last_message_count;
  b.scroll_to_bottom = v.scroll_to_bottom;
  b.follow_tail = v.follow_tail;
  // These two values live in the panel cache, not in the view's fields, and store_book returns
  // them there.
  b.last_offset_y = cache.last_offset_y;
  b.content_changed = cache.content_changed;
  return b;
}

void store_book(ChatView& v, ChatPanelCache& cache, const MessageListBook& b) {
  // Cleared first, so that an anchor the bookkeeping has dropped does not survive in the view. The
  // extent below is emptied for the same reason.
  v.scroll_anchor.reset();
  if (b.scroll_anchor) {
    v.scroll_anchor =
        ChatScrollAnchor{b.scroll_anchor->row, b.scroll_anchor->x, b.scroll_anchor->row_offset};
  }
  v.rendered_thread_id = b.rendered_thread_id;
  v.last_scroll_max = {};
  if (b.last_scroll_max) v.last_scroll_max = {b.last_scroll_max->width, b.last_scroll_max->height};
  v.content_fingerprint = b.content_fingerprint;
  v.last_message_count = b.last_message_count;
  v.scroll_to_bottom = b.scroll_to_bottom;
  v.follow_tail = b.follow_tail;
  cache.last_offset_y = b.last_offset_y;
  cache.content_changed = b.content_changed;
}

// Nothing is kept here: the label and figures are worked out from the clock at each render, so
// they advance only when something asks for a repaint, which run_poll_loop does while a run is
// busy.
std::optional<WorkingIndicator> working_indicator(const ChatView& v, bool applying, bool russian) {
  std::optional<std::chrono::milliseconds> elapsed;
  if (v.run_started_at) {
    elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(v.clock->monotonic_now() -
                                                                    *v.run_started_at);
  }
  // Whole seconds, rounded down: 3999 ms gives 3. A negative span counts as 0, which keeps the
  // cast to unsigned from turning it into a huge number, and a run without a start instant also
  // shows 0.
  const std::uint64_t seconds =
      elapsed ? static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed->count()) / 1000) : 0;
  WorkingIndicator w;
  w.label = std::string(panel_text(applying ? PanelText::WorkingApply : PanelText::WorkingAssistant,
                                   russian)) +
            working_dots(elapsed);
  w.stats = fill_panel_text(PanelText::WorkingStats, russian,
                            {format_run_clock(seconds), format_char_count(v.prompt_chars, russian),
                             format_char_count(v.output_chars, russian)});
  return w;
}

}  // namespace

void ChatView::sync_input_placeholder(bool russian, ui::Context<ChatView>& cx) {
  // Only on a change: an update here makes this render depend on the input, and a keystroke would
  // then draw the whole panel again (once, until the next render).
  if (russian == input_russian) return;
  // Recorded together with the update, so the next render in the same language returns at the test
  // above.
  input_russian = russian;
  input.update(cx.app(), [&](TextInput& in, ui::Context<TextInput>& icx) {
    in.set_placeholder(chat_input_placeholder(russian), icx);
  });
}

ui::AnyElement ChatView::render(ui::Window&, ui::Context<ChatView>& cx) {
  const ThemePalette& palette = theme_palette(*state->theme_mode.read());
  const PanelColors colors = panel_colors(palette);
  const bool russian = ui_locale_is_russian(*state);
  sync_input_placeholder(russian, cx);
  // Without a workspace the render ends here, after the placeholder but before the list
  // bookkeeping, so the stored scroll position and thread id stay as they were.
  if (!workspace_root_text(*state)) return no_workspace_panel(colors, russian);

  const std::optional<std::string> active_id = *state->active_thread_id.read();
  std::optional<std::string> saved_title;
  if (active_id) saved_title = workspace_chat_thread_title(*state, *active_id);
  std::optional<ProposalCardData> card;
  bool applying = false;
  {
    // The card's figures are taken under the read lock instead of copying every file's texts.
    auto proposal = state->review.read();
    card = proposal_card_data(*proposal, panel.hunks, review_diffs_when_ready(state), russian);
    // Read under the same guard as the card, so the card and the label of the working indicator
    // describe the same moment of the proposal.
    applying = proposal->applying;
  }
  const ProviderSettings settings = *state->provider_settings.read();
  const bool busy = is_busy();
  auto frame = std::make_shared<MessageListFrame>();
  {
    // The count is read under the guard, so it stands for the value read.
    auto messages = state->chat_messages.read();
    const std::uint64_t writes = state->chat_messages.write_count();
    // The conversation is copied only when its write count has moved or on the first render.
    // Repaints that merely advance the clock share the earlier copy, and a frame that still holds
    // an older one keeps it alive through its shared pointer.
    if (!panel.messages || writes != panel.messages_writes) {
      panel.messages = std::make_shared<const std::vector<ChatMessageView>>(*messages);
      panel.messages_writes = writes;
    }
  }
  frame->messages = panel.messages;
  // These are indices into the snapshot set just above, not into the live conversation, so the two
  // must be taken from the same copy.
  frame->visible = visible_message_indices(*frame->messages);
  frame->colors = colors;
  frame->russian = russian;
  frame->actions = panel_actions(cx);

  // The list scrolls through the view's handle.
  panel.list.data()->scroll = scroll_handle;
  // Tested before store_book, which replaces rendered_thread_id with the book's value; after that
  // a switch of threads could no longer be told here.
  if (rendered_thread_id != active_id) panel.blocks.clear();
  MessageListBook book = book_of(*this, panel);
  // The count and the fingerprint are both taken from the visible messages of the snapshot, so the
  // scroll decisions match the rows this frame draws.
  run_list_bookkeeping(book, scroll_handle, frame->visible.size(), active_id,
                       vy::app::content_fingerprint(*frame->messages, frame->visible));
  store_book(*this, panel, book);
  prepare_message_rows(*frame, {collapsed_groups, seen_groups},
                       {collapsed_reasoning, seen_reasoning}, panel);

  ui::AnyElement empty;
  // The test is on visible messages, so a thread that has messages but shows none of them gets the
  // card as well.
  if (frame->visible.empty()) {
    empty = empty_thread_card(palette, russian, frame->actions.send_preset);
  }
  const PanelActions& actions = frame->actions;
  ComposerData composer_data;
  composer_data.state = send_state(busy, true, settings.model);
  composer_data.model = settings.model;
  // Filled only while busy. The applying flag picks between the apply and the assistant wording.
  if (busy) composer_data.working = working_indicator(*this, applying, russian);

  // With no card an empty div takes its place, so the inner column has the same three children in
  // either case: card, list, composer.
  return div()
      .id("chat")
      .flex_col()
      .size_full()
      .min_w(px(0))
      .min_h(px(0))
      .overflow_hidden()
      .bg(colors.panel_background_alt)
      .child(thread_bar(thread_title(std::move(saved_title), russian), busy, colors, actions))
      .child(div()
                 .flex_col()
                 .flex_1()
                 .min_w(px(0))
                 .min_h(px(0))
                 .overflow_hidden()
                 .child(card ? ui::AnyElement(proposal_card(*card, colors, russian, actions))
                             : ui::AnyElement(div()))
                 .child(message_list(frame, panel, std::move(empty)))
                 .child(composer(ui::ViewElement(ui::AnyView(input)), composer_data, colors,
                                 russian, actions)));
}

}  // namespace vy::app
