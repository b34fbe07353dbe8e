// How a run ends in the view: after its final event, after a failure, when its channel breaks, and
// when an apply the user stopped closes its channel without an end of its own.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <utility>

#include "app/components/chat/chat_messages.h"
#include "app/components/chat/chat_view.h"
#include "app/components/chat/failure_texts.h"
#include "app/components/chat/run_texts.h"
#include "app/state/review_state.h"
#include "core/support/unicode.h"

namespace vy::app {

using ui::Context;

void ChatView::finish_run(RunPhase phase, const std::optional<std::string>& outcome,
                          const std::string& note, const std::string& status,
                          Context<ChatView>& cx) {
  run_phase = phase;
  run_events.reset();
  run_task.reset();
  clear_run_bookkeeping();
  {
    auto messages = state->chat_messages.write();
    if (outcome) messages->push_back(system_message(*outcome));
    messages->push_back(system_message(note));
  }
  save_active_chat_thread(*state);
  set_status(*state, status);
  cx.notify();
}

void ChatView::on_run_failed(const RunFailed& failed, Context<ChatView>& cx) {
  const bool russian = is_russian();
  const std::string text = run_failure_text(failed.message, failed.error, russian);
  const std::string note =
      format_run_usage_note(russian ? "Запуск завершился ошибкой" : "Run failed");
  if (active_run_kind != RunKind::Assistant) {
    const bool heal = active_run_kind == RunKind::ApplyWithAutoHeal;
    const std::string failure = fmt::format(
        fmt::runtime(heal ? (russian ? "Применение + исправление завершилось ошибкой: {}"
                                     : "Apply with auto-fix failed: {}")
                          : (russian ? "Не удалось применить: {}" : "Apply failed: {}")),
        text);
    cancel_proposal_apply(*state, failure);
    // An apply streams no answer: its failure is told by one of its own, so the run reads
    // failed as an assistant run would, and the proposal's answer above is no longer its last.
    {
      ChatMessageView answer;
      answer.role = ChatRole::Assistant;
      answer.run_id = active_run_id;
      answer.content = fmt::format(fmt::runtime(russian ? "[ошибка] {}" : "[error] {}"), failure);
      answer.run_failed = true;
      state->chat_messages.write()->push_back(std::move(answer));
    }
    mark_run_failed([](std::string&) {});
    finish_run(RunPhase::Failed, std::nullopt, note, failure, cx);
    return;
  }
  // Whatever failed, the answer keeps the text it received, and its last line says why it
  // ended; a cut answer's line says where it broke off.
  const bool cut = is_cut_answer(failed.error);
  const std::string line = fmt::format(fmt::runtime(russian ? "[ошибка] {}" : "[error] {}"), text);
  mark_run_failed([&](std::string& content) {
    if (trim_white_space(content).empty()) {
      content = line;
    } else {
      content += "\n\n" + (cut ? text : line);
    }
  });
  finish_run(RunPhase::Failed, std::nullopt, note,
             fmt::format(fmt::runtime(russian ? "Ошибка ассистента: {}" : "Chat error: {}"), text),
             cx);
}

void ChatView::mark_run_failed(const std::function<void(std::string&)>& answer_text) {
  end_stage_rows(ActivityStatus::Failed);
  auto messages = state->chat_messages.write();
  if (ChatMessageView* answer = find_streaming_answer(*messages, active_run_id)) {
    answer->streaming = false;
    answer->run_failed = true;
    answer_text(answer->content);
  }
  if (!active_group_key) return;
  if (ChatMessageView* group = find_group_message(*messages, *active_group_key)) {
    group->run_failed = true;
  }
}

void ChatView::end_stopped_rows() {
  if (!active_run_id) return;
  auto messages = state->chat_messages.write();
  for (ChatMessageView& group : *messages) {
    if (!group.compact || group.run_id != active_run_id) continue;
    for (ChatActivityItem& row : group.activities) {
      if (row.status != ActivityStatus::Running) continue;
      row.status = ActivityStatus::Failed;
      row.stopped = true;
    }
  }
}

void ChatView::end_disconnected(Context<ChatView>& cx) {
  const std::string note =
      format_run_usage_note(is_russian() ? "Поток ассистента оборвался" : "Stream disconnected");
  const std::string broken =
      localized(*state, "Assistant stream disconnected", "Поток ассистента оборвался");
  cancel_proposal_apply(*state, broken);
  const bool russian = is_russian();
  mark_run_failed([&](std::string& content) {
    if (trim_white_space(content).empty()) {
      content = russian ? "[поток оборвался]" : "[stream disconnected]";
    } else {
      content += russian ? "\n[поток оборвался]" : "\n[stream disconnected]";
    }
  });
  // The thread is saved before the note is added: the stored copy gets it at the next save.
  save_active_chat_thread(*state);
  set_status(*state, broken);
  run_phase = RunPhase::Failed;
  run_events.reset();
  run_task.reset();
  clear_run_bookkeeping();
  state->chat_messages.write()->push_back(system_message(note));
  cx.notify();
}

void ChatView::end_stopped_apply(Context<ChatView>& cx) {
  const bool russian = is_russian();
  const std::string note =
      format_run_usage_note(russian ? "Запуск остановлен вручную" : "Run stopped manually");
  cancel_proposal_apply(*state, localized(*state, "Apply with auto-fix cancelled",
                                          "Применение + исправление отменено"));
  end_stage_rows(ActivityStatus::Failed);
  finish_run(RunPhase::Idle, std::nullopt, note,
             localized(*state, "Assistant run cancelled", "Запуск ассистента отменен"), cx);
}

}  // namespace vy::app
