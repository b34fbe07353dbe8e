// Sending a message: the request kind from its wording, the user message and the streaming answer,
// and the start of the run.

#include <utility>

#include "app/components/chat/chat_messages.h"
#include "app/components/chat/chat_view.h"
#include "app/components/chat/message_intent.h"
#include "core/support/unicode.h"

namespace vy::app {

using ui::Context;

void ChatView::submit_input(std::string text, Context<ChatView>& cx) {
  // The lambda tells whether there is a proposal the wording could refer to. Files under review
  // settle it at once; the conversation is searched only when the review holds none.
  const ArchitectRequestKind kind = choose_request_kind(text, [this] {
    const bool has_files = !state->review.read()->files.empty();
    if (has_files) return true;
    return mentions_proposal(false, *state->chat_messages.read());
  });
  send_message(std::move(text), kind, cx);
}

void ChatView::send_message(std::string text, ArchitectRequestKind kind, Context<ChatView>& cx) {
  // Each refusal returns before the input is cleared and before begin_run, so a refused message
  // leaves the input, the run fields and the conversation alone.
  if (is_busy()) {
    report_run_busy(*state);
    return;
  }
  std::string prompt(trim_white_space(text));
  if (prompt.empty()) return;
  if (!workspace_root_text(*state)) {
    set_status(*state, localized(*state, "Open a workspace before using the assistant",
                                 "Сначала открой workspace перед использованием ассистента"));
    return;
  }
  input.update(cx.app(), [](TextInput& in, Context<TextInput>& icx) { in.clear(icx); });
  const std::uint64_t run_id = begin_run(prompt);
  std::vector<ChatMessageView> history;
  {
    auto messages = state->chat_messages.write();
    // Copied before the two pushes below, so the history lacks the new user message; the run gets
    // that one separately as the prompt and does not see it twice.
    history = *messages;
    ChatMessageView user;
    user.role = ChatRole::User;
    user.content = prompt;
    messages->push_back(std::move(user));
    ChatMessageView answer;
    answer.role = ChatRole::Assistant;
    answer.streaming = true;
    // The id ties this empty answer to its run: stop_run looks it up by active_run_id to close it.
    answer.run_id = run_id;
    messages->push_back(std::move(answer));
  }
  // The write guard has ended with the block above, and the stored thread already holds the
  // question.
  save_active_chat_thread(*state);
  AssistantRunHandle run =
      starters->start_assistant_run(state, std::move(history), std::move(prompt), kind);
  run_events.reset();
  run_task.reset();
  run_events.emplace(std::move(run.events));
  run_task.emplace(std::move(run.task));
  // Kind and phase are set together because save_streaming_thread stores only while an assistant
  // run is Running.
  active_run_kind = RunKind::Assistant;
  run_phase = RunPhase::Running;
  cx.notify();
}

}  // namespace vy::app
