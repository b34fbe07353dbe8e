// The drain's handlers of tool rows and results: started and finished tools, answers, plans,
// proposals, cycle stages and command lines, and the two apply outcomes.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <utility>

#include "app/components/chat/chat_messages.h"
#include "app/components/chat/chat_view.h"
#include "app/components/chat/proposal_files.h"
#include "app/components/chat/run_results.h"
#include "app/components/chat/run_texts.h"
#include "app/components/chat/tool_activity.h"
#include "app/state/diagnostics_ops.h"
#include "app/state/document_ops.h"
#include "app/state/open_file_jobs.h"
#include "app/state/review_state.h"
#include "app/state/workspace_ops.h"
#include "core/support/unicode.h"

namespace vy::app {

using ui::Context;

namespace {

// Lends the view's group fields to ensure_activity_group as one struct and writes back the three
// it may change. Without the write-back, the next event would start from the old key and index
// instead of continuing this group. The run id is only passed in.
ActivityGroup current_group(ChatView& view, bool for_apply_heal, bool russian) {
  ActivityGroupState group{view.active_run_id, view.active_group_key, view.active_group_title,
                           view.next_group_index};
  ActivityGroup current = ensure_activity_group(group, for_apply_heal, russian);
  view.active_group_key = std::move(group.active_group_key);
  view.active_group_title = std::move(group.active_group_title);
  view.next_group_index = group.next_group_index;
  return current;
}

// Changes the rows of the group's message, or of a new group message at the end when none is
// found; then keeps the newest 16.
template <class F>
void update_group_rows(std::vector<ChatMessageView>& messages, const ActivityGroup& group,
                       std::optional<std::uint64_t> run_id, F&& change) {
  ChatMessageView* message = find_group_message(messages, group.key);
  if (message == nullptr) {
    // The push may move the vector's storage, so the pointer is taken from back() afterwards.
    messages.push_back(activity_group_message(group, run_id));
    message = &messages.back();
  }
  change(message->activities);
  // Capped after the change, so that a row just added counts towards the limit.
  cap_activity_rows(*message);
}

// What every apply end starts the follow-up jobs with: the written files opened, then the index,
// the branch and the diagnostics refreshed.
void refresh_after_apply(const std::shared_ptr<AppState>& state,
                         const std::vector<std::string>& opened,
                         const std::vector<std::string>& closed) {
  for (const std::string& path : opened) open_path(state, path);
  // Only a plain apply fills this list, with the files it deleted; an auto-fix cycle passes an
  // empty one.
  for (const std::string& path : closed) close_file(state, path);
  start_reindex_workspace(state);
  refresh_git_branch(state);
  start_workspace_diagnostics(state);
}

// The files the user changed while an auto-fix ran, which it left as they made them.
std::string kept_files_note(const std::vector<std::string>& kept, bool russian) {
  // Meant to be appended to a finished sentence, hence the leading space below and the empty
  // string for no files. Kept files a.cpp and b.cpp give " Kept your changes to: a.cpp, b.cpp".
  if (kept.empty()) return "";
  return fmt::format(
      fmt::runtime(russian ? " Ваши изменения сохранены: {}" : " Kept your changes to: {}"),
      fmt::join(kept, ", "));
}

}  // namespace

void ChatView::on_tool_started(const ToolCallStarted& started, bool russian) {
  ChatActivityItem row = tool_call_row(started.call, russian);
  // The group is settled before the messages are opened for writing; false asks for the ordinary
  // group, not the apply one.
  const ActivityGroup group = current_group(*this, false, russian);
  append_activity_row(*state->chat_messages.write(), group, active_run_id, std::move(row));
  stream_save_due = true;
}

void ChatView::on_tool_finished(const ToolCallFinished& finished, bool russian) {
  const ToolResult& result = finished.result;
  const std::string preview = tool_result_preview(result.stdout, result.stderr);
  const ActivityGroup group = current_group(*this, false, russian);
  // When the group has no message yet, one is created, so a result still has a row list to go into
  // even if no started row came before it.
  update_group_rows(*state->chat_messages.write(), group, active_run_id,
                    [&](std::vector<ChatActivityItem>& rows) {
                      record_tool_result(preview, result.name, result.success, rows);
                    });
  stream_unsaved = true;
}

void ChatView::on_answer_ready(AnswerReady answer, bool russian, Context<ChatView>& cx) {
  const RunEndTexts texts = run_end_texts(RunEnd::ChatCompleted, russian);
  // Formatted before finish_run, which clears the run's bookkeeping.
  const std::string note = format_run_usage_note(texts.usage_label);
  {
    // The block closes this write handle before finish_run opens its own on the same messages.
    auto messages = state->chat_messages.write();
    if (ChatMessageView* message = find_streaming_answer(*messages, active_run_id)) {
      // An empty final text leaves what was streamed in place.
      if (!answer.content.empty()) message->content = std::move(answer.content);
      // Assigned, not added: the count collected from the deltas gives way to the length of the
      // text the message now holds.
      output_chars = count_scalar_values(message->content);
      // Compared with the final content, so it has to follow the replacement above.
      message->reasoning = distinct_reasoning(message->content, answer.reasoning);
      // From here on find_streaming_answer passes this message over.
      message->streaming = false;
    }
  }
  // Comes last: it drops run_events, which also ends the drain loop, then adds the outcome and the
  // note as System messages and saves the thread.
  finish_run(RunPhase::Finished, texts.outcome, note, texts.status, cx);
}

void ChatView::on_plan_ready(const PlanReady& ready, bool russian, Context<ChatView>& cx) {
  const RunEndTexts texts = run_end_texts(RunEnd::PlanReady, russian);
  const std::string note = format_run_usage_note(texts.usage_label);
  const PlanResponseWire& plan = ready.plan.wire;
  // The plan arrives as structured data; the text made from it replaces whatever was streamed,
  // with no check for empty as a plain answer has.
  std::string text = plan_text(plan.summary, plan.files, plan.steps, plan.tests, russian);
  {
    auto messages = state->chat_messages.write();
    if (ChatMessageView* message = find_streaming_answer(*messages, active_run_id)) {
      message->content = std::move(text);
      output_chars = count_scalar_values(message->content);
      message->streaming = false;
    }
  }
  finish_run(RunPhase::Finished, texts.outcome, note, texts.status, cx);
}

void ChatView::on_proposal_ready(ProposalReady ready, bool russian, Context<ChatView>& cx) {
  const RunEndTexts texts = run_end_texts(RunEnd::ProposalReady, russian);
  const std::string note = format_run_usage_note(texts.usage_label);
  std::string summary = ready.proposal.summary;
  // The changes themselves go to the review state; the chat message below only announces them with
  // the summary.
  set_review_proposal(*state, std::move(ready.instruction), ready.proposal.summary,
                      proposal_files_from_changes(ready.proposal.files));
  // Read after the proposal is set, so it is the selection that belongs to the new proposal. The
  // copy lets the read handle close before open_path runs.
  const std::optional<std::string> selected = state->review.read()->selected_file;
  if (selected) open_path(state, *selected);
  {
    auto messages = state->chat_messages.write();
    if (ChatMessageView* message = find_streaming_answer(*messages, active_run_id)) {
      message->content = change_set_ready_text(summary, russian);
      output_chars = count_scalar_values(message->content);
      message->streaming = false;
    }
  }
  finish_run(RunPhase::Finished, texts.outcome, note, texts.status, cx);
}

// The stage counter drives two choices. The first stage finds 0, so it reloads nothing and leaves
// 1, the value the save at the end tests for; the second finds 1, reloads the tabs and leaves 2,
// so it does not save.
void ChatView::on_stage_changed(const StageChanged& stage, bool russian) {
  const std::string text = stage_text(stage.label, stage.attempt, stage.max_attempts);
  // A stopped apply keeps saying it is finishing until its end arrives.
  if (!stop_requested) state->review.write()->apply_status = text;
  // What the cycle wrote since its last stage reaches the tabs that hold no unsaved edits.
  if (cycle_stages_seen++ > 0) (void)spawn_reload_clean_documents(state);
  const std::string line = fmt::format("{}: {}", russian ? "Этап" : "Stage", text);
  // True asks for the apply group, which keeps stage rows apart from those of ordinary tool calls.
  const ActivityGroup group = current_group(*this, true, russian);
  update_group_rows(*state->chat_messages.write(), group, active_run_id,
                    [&](std::vector<ChatActivityItem>& rows) { push_stage_activity(line, rows); });
  // Stored with its first stage still running: a cycle the program's end cuts off then reads
  // as a failed run in the stored thread, as the next start rolls its writes back.
  if (cycle_stages_seen == 1) save_active_chat_thread_on_worker(state);
}

// Touches only the active group's message and does nothing when there is no active group or its
// message is not found. It has to run before finish_run clears the bookkeeping.
void ChatView::end_stage_rows(ActivityStatus status) {
  if (!active_group_key) return;
  auto messages = state->chat_messages.write();
  if (ChatMessageView* group = find_group_message(*messages, *active_group_key)) {
    end_stage_activities(group->activities, status);
  }
}

// Command output goes to the review state, not into the conversation, so no chat row is added.
void ChatView::on_cycle_log_line(const CycleLogLine& line) {
  state->review.write()->command_results.push_back({line.text, line.is_error});
}

void ChatView::on_cycle_finished(const CycleFinished& finished, bool russian,
                                 Context<ChatView>& cx) {
  const CycleOutcome& outcome = finished.outcome;
  const RunEndTexts texts =
      run_end_texts(outcome.rolled_back ? RunEnd::HealRolledBack : RunEnd::Healed, russian);
  const std::string note = format_run_usage_note(texts.usage_label);
  {
    // The block closes the review handle before the calls below, which are given the whole state.
    // Only a rollback writes its texts here; on success the outcome is set through
    // clear_review_proposal.
    auto review = state->review.write();
    review->applying = false;
    if (outcome.rolled_back) {
      review->apply_status = russian ? "Изменения откатили после неудачного auto-heal"
                                     : "Rolled back after failed auto-heal";
      review->outcome =
          fmt::format(
              fmt::runtime(russian ? "Auto-heal завершился неудачно, изменения откатили. Последняя "
                                     "ошибка: {}"
                                   : "Auto-heal failed. Rolled back. Last error: {}"),
              outcome.last_error) +
          kept_files_note(outcome.kept_files, russian);
    }
  }
  end_stage_rows(outcome.rolled_back ? ActivityStatus::Failed : ActivityStatus::Success);
  // After a rollback no files are opened, no reindex is started and the proposal is not cleared.
  // The tabs are still brought in line with the disk, by drain_run_events once the run is no
  // longer busy.
  if (!outcome.rolled_back) {
    refresh_after_apply(state, outcome.files, {});
    // For written files a.cpp and b.cpp the outcome reads "Applied successfully to a.cpp, b.cpp",
    // followed by the note on kept files if there are any.
    clear_review_proposal(*state, fmt::format(fmt::runtime(russian ? "Изменения применены к: {}"
                                                                   : "Applied successfully to {}"),
                                              fmt::join(outcome.files, ", ")) +
                                      kept_files_note(outcome.kept_files, russian));
  }
  // Finished even after a rollback, since the cycle reached an end of its own; the Failed phase is
  // for a failure event or a broken channel.
  finish_run(RunPhase::Finished, texts.outcome, note, texts.status, cx);
}

void ChatView::on_changes_applied(const ChangesApplied& applied, bool russian,
                                  Context<ChatView>& cx) {
  const RunEndTexts texts = run_end_texts(RunEnd::Applied, russian);
  const std::string note = format_run_usage_note(texts.usage_label);
  // Lowered through a temporary handle that is gone before the follow-up jobs get the state.
  state->review.write()->applying = false;
  const StagingOutcome& outcome = applied.outcome;
  // Written paths are opened and deleted ones closed, so the order of these two lists matters.
  refresh_after_apply(state, outcome.written, outcome.deleted);
  clear_review_proposal(*state, apply_summary_text(outcome.written, outcome.deleted, russian));
  finish_run(RunPhase::Finished, texts.outcome, note, texts.status, cx);
}

}  // namespace vy::app
