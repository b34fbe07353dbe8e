// Draining a run's events: at most 96 a tick, in order, each to its handler; streamed text and
// here, tool rows and results in chat_run_results.cpp, the ends in chat_run_end.cpp.

#include <utility>
#include <variant>

#include "app/components/chat/chat_messages.h"
#include "app/components/chat/chat_view.h"
#include "app/state/open_file_jobs.h"
#include "core/support/unicode.h"

namespace vy::app {

using ui::Context;

bool ChatView::drain_run_events(Context<ChatView>& cx) {
  const bool russian = is_russian();
  if (!run_events) return false;
  bool changed = false;
  const bool cycle = active_run_kind == RunKind::ApplyWithAutoHeal;
  for (std::size_t count = 0; count < kMaxEventsPerTick && run_events; ++count) {
    TryRecv<ChatRunEvent> next = run_events->try_recv();
    if (next.is_empty()) break;
    changed = true;
    if (next.is_disconnected()) {
      if (stop_requested) {
        end_stopped_apply(cx);
      } else {
        end_disconnected(cx);
      }
      break;
    }
    apply_run_event(std::move(*next), russian, cx);
  }
  // However the cycle ended (a rollback included), the tabs without unsaved edits show the disk.
  if (cycle && changed && !is_busy()) (void)spawn_reload_clean_documents(state);
  return changed;
}

void ChatView::apply_run_event(ChatRunEvent event, bool russian, Context<ChatView>& cx) {
  std::visit(
      [&](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, TextDelta>) {
          on_text_delta(e);
        } else if constexpr (std::is_same_v<E, ToolCallStarted>) {
          on_tool_started(e, russian);
        } else if constexpr (std::is_same_v<E, ToolCallFinished>) {
          on_tool_finished(e, russian);
        } else if constexpr (std::is_same_v<E, AnswerReady>) {
          on_answer_ready(std::move(e), russian, cx);
        } else if constexpr (std::is_same_v<E, PlanReady>) {
          on_plan_ready(e, russian, cx);
        } else if constexpr (std::is_same_v<E, ProposalReady>) {
          on_proposal_ready(std::move(e), russian, cx);
        } else if constexpr (std::is_same_v<E, StageChanged>) {
          on_stage_changed(e, russian);
        } else if constexpr (std::is_same_v<E, CycleLogLine>) {
          on_cycle_log_line(e);
        } else if constexpr (std::is_same_v<E, CycleFinished>) {
          on_cycle_finished(e, russian, cx);
        } else if constexpr (std::is_same_v<E, ChangesApplied>) {
          on_changes_applied(e, russian, cx);
        } else {
          static_assert(std::is_same_v<E, RunFailed>);
          on_run_failed(e, cx);
        }
      },
      std::move(event));
}

// Each delta is appended as sent and counted by itself, so a tick costs the same whatever the
// answer holds already.
void ChatView::on_text_delta(const TextDelta& delta) {
  auto messages = state->chat_messages.write();
  ChatMessageView* answer = find_streaming_answer(*messages, active_run_id);
  if (answer == nullptr) return;
  answer->content += delta.text;
  output_chars += count_scalar_values(delta.text);
  stream_unsaved = true;
}

}  // namespace vy::app
