// Apply, apply with auto-fix, rework and discard of the proposal under review. The applies run as
// runs of the view: their events come back through the drain.

#include <utility>

#include "app/components/chat/chat_messages.h"
#include "app/components/chat/chat_view.h"
#include "app/proposal_diff/line_diff.h"
#include "app/state/review_diffs.h"
#include "app/state/review_state.h"
#include "core/support/unicode.h"

namespace vy::app {

using ui::Context;

namespace {

// Whether applying would change at least one file's text, stopping at the first that does. The
// diff is asked for when a file has rejected hunks and skipped otherwise.
bool has_accepted_change(AppState& state, const Proposal& proposal) {
  for (const ProposalFile& file : proposal.files) {
    // With nothing rejected the file's text becomes the proposed one: no diff tells more.
    if (file.rejected_hunks.empty()) {
      if (file.proposed != file.original) return true;
      continue;
    }
    const std::shared_ptr<const LineDiffResult> diff = review_diff_now(state, file);
    // A file counts when the text left after its rejected hunks differs from the original; one
    // whose hunks are all rejected does not.
    if (apply_hunk_decisions(file.original, file.proposed, file.rejected_hunks, diff->lines,
                             diff->hunks) != file.original) {
      return true;
    }
  }
  return false;
}

// Marks the review as applying and clears the command results and outcome of an earlier apply,
// through one write handle that is released on return.
void start_applying(AppState& state, std::string status) {
  auto review = state.review.write();
  review->applying = true;
  review->apply_status = std::move(status);
  review->command_results.clear();
  review->outcome.reset();
}

}  // namespace

void ChatView::start_apply_run(AssistantRunHandle run, RunKind kind, Context<ChatView>& cx) {
  // The old events and task are both dropped before either new one is stored, so the two never
  // belong to different runs.
  run_events.reset();
  run_task.reset();
  run_events.emplace(std::move(run.events));
  run_task.emplace(std::move(run.task));
  active_run_kind = kind;
  run_phase = RunPhase::Running;
  cx.notify();
}

void ChatView::apply_proposal(Context<ChatView>& cx) {
  if (is_busy()) {
    report_run_busy(*state);
    return;
  }
  // A copy, so the read handle is released at the end of this line, before start_applying writes
  // to the same state.
  const Proposal proposal = *state->review.read();
  if (proposal.files.empty()) {
    set_status(*state, localized(*state, "No proposal to apply", "Нет proposal для применения"));
    return;
  }
  if (!has_accepted_change(*state, proposal)) {
    set_status(*state, localized(*state, "No accepted changes to apply",
                                 "Нет подтверждённых изменений для применения"));
    return;
  }
  // The checks above return before anything is marked. From here the review is marked first and
  // the run spawned last, so the run finds it already applying.
  start_applying(*state, localized(*state, "Applying accepted changes",
                                   "Применение подтверждённых изменений"));
  begin_run(localized(*state, "Apply proposal", "Применение proposal"));
  start_apply_run(starters->spawn_apply_proposal(state), RunKind::Apply, cx);
}

// Same order of steps as apply_proposal, under a run kind of its own, which discard_proposal
// checks for.
void ChatView::apply_proposal_with_auto_heal(Context<ChatView>& cx) {
  if (is_busy()) {
    report_run_busy(*state);
    return;
  }
  if (state->review.read()->files.empty()) {
    set_status(*state, localized(*state, "No proposal to apply", "Нет proposal для применения"));
    return;
  }
  start_applying(*state,
                 localized(*state, "Starting apply + auto-heal", "Запуск применения и auto-heal"));
  begin_run(localized(*state, "Apply proposal", "Применение proposal"));
  // Starts from zero for each cycle, or the stages of an earlier one would carry over.
  cycle_stages_seen = 0;
  start_apply_run(starters->spawn_apply_with_auto_heal(state), RunKind::ApplyWithAutoHeal, cx);
}

// Builds a new Edit request from the original request, then the summary if there is one, then the
// text in the input field or, when that is blank, a default instruction. It needs the request
// text, not files.
void ChatView::rework_proposal(Context<ChatView>& cx) {
  const Proposal proposal = *state->review.read();
  if (trim_white_space(proposal.request).empty()) {
    set_status(*state, localized(*state, "No proposal to rework", "Нет proposal для доработки"));
    return;
  }
  const std::string feedback(trim_white_space(input.read(cx.app()).content()));
  const bool russian = is_russian();
  std::string prompt = proposal.request;
  if (!trim_white_space(proposal.summary).empty()) {
    prompt += russian ? "\n\nТекущее summary proposal:\n" : "\n\nCurrent proposal summary:\n";
    prompt += proposal.summary;
  }
  if (!feedback.empty()) {
    prompt += russian ? "\n\nПожелания к доработке:\n" : "\n\nRework feedback:\n";
    prompt += feedback;
  } else {
    prompt += russian ? "\n\nДоработай proposal так, чтобы уменьшить риск, повысить ясность и "
                        "сохранить исходный intent."
                      : "\n\nRework the proposal to reduce risk, improve clarity, and keep the "
                        "same intent.";
  }
  send_message(std::move(prompt), ArchitectRequestKind::Edit, cx);
}

void ChatView::discard_proposal(Context<ChatView>& cx) {
  // The cycle writes the targets until it ends: dropping its proposal midway would leave the
  // editor on texts the disk no longer holds.
  if (is_busy() && active_run_kind == RunKind::ApplyWithAutoHeal) {
    const std::string text = localized(*state, "Auto-fix is running: Stop it first",
                                       "Идёт автоисправление: сначала остановите его");
    state->review.write()->apply_status = text;
    set_status(*state, text);
    cx.notify();
    return;
  }
  // The lambda's scope ends the read handle before discard_review_proposal is called. An outcome
  // alone, with no files, can still be discarded.
  const bool none = [&] {
    auto review = state->review.read();
    return review->files.empty() && !review->outcome;
  }();
  if (none) {
    set_status(*state, localized(*state, "No proposal to discard", "Нет proposal для отмены"));
    return;
  }
  const std::string text = localized(*state, "Proposal discarded", "Proposal отменен");
  discard_review_proposal(*state, text);
  // Added before the save, so the conversation already holds the message when the thread is saved.
  state->chat_messages.write()->push_back(system_message(text));
  save_active_chat_thread(*state);
  set_status(*state, text);
  cx.notify();
}

}  // namespace vy::app
