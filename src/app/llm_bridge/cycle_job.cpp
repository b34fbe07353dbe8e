/*
 * Runs the accepted part of a proposal through the apply-and-verify cycle and reports its progress
 * as run events. run_cycle_request refuses a missing workspace or an empty proposal;
 * run_cycle_with_provider then recovers interrupted applies, checks the targets and starts the
 * cycle with a CycleReporter. The reporter turns cycle events into stage changes and log lines in
 * the user's language, and CycleFinished carries the outcome. Recovery has to precede the target
 * check, because that check compares the text on disk with the proposal's prior text.
 */
#include "app/llm_bridge/cycle_job.h"

#include <array>
#include <span>

#include "app/llm_bridge/apply_job.h"
#include "app/llm_bridge/architect_run.h"
#include "app/llm_bridge/provider_choice.h"
#include "core/cycle/apply_verify_cycle.h"
#include "core/git_ops/staging_recovery.h"

namespace vy::app {

namespace {

struct StageLabel {
  std::string_view english;
  std::string_view russian;
};

// Indexed by the numeric value of CycleStage, so the rows must follow the order of that enum:
// value 3 gives "Analyzing failure". A new stage needs its row here, as the lookup does not check
// the range.
constexpr std::array<StageLabel, 7> kStageLabels = {{
    {"Applying edits", "Применение правок"},
    {"Running checks", "Запуск проверок сборки"},
    {"Running tests", "Запуск тестов"},
    {"Analyzing failure", "Анализ ошибки"},
    {"Auto-healing", "Автоисправление"},
    {"Rolling back changes", "Откат изменений"},
    {"Completed", "Завершено"},
}};

// An exact match: "ru" or "ru_RU" gets the English labels.
bool russian_labels(std::string_view locale) {
  return locale == "ru-RU";
}

template <typename Provider>
Status run_cycle_with_provider(const Provider& provider, const CycleJobRequest& request,
                               const JobEvents& events) {
  // A file whose merged text equals its original yields no change, so a proposal with every hunk
  // rejected ends here, before anything is recovered or written.
  std::vector<StagedChange> changes = accepted_staged_changes(request.proposal.files);
  if (changes.empty()) return fail(std::string(kNoAcceptedChanges));
  (void)recover_interrupted_applies(*request.workspace_root, request.write_turns.get());
  // An early look, so that a stale proposal is refused before the cycle starts. It must also come
  // before `changes` is moved into the cycle request.
  if (auto unchanged =
          check_proposal_targets(*request.workspace_root, request.proposal.files, changes);
      !unchanged) {
    return unchanged;
  }
  // Filled by position, so the values must keep the field order of CycleRequest.
  CycleRequest cycle{*request.workspace_root,
                     request.settings.locale,
                     request.proposal.request,
                     request.settings.model,
                     std::move(changes),
                     kDefaultRepairAttempts,
                     model_settings_of(request.settings),
                     request.command_timeout,
                     request.write_turns,
                     {}};
  // Again in the first write's turn: a save that landed since the look above is not overwritten.
  cycle.check_targets = [&request](std::span<const StagedChange> staged) {
    // Compares with the same prior texts as the first look. A staged path that the proposal does
    // not contain has no prior text here and passes.
    return check_proposal_targets(*request.workspace_root, request.proposal.files, staged);
  };
  auto outcome = run_apply_verify_cycle(
      provider, std::move(cycle), std::make_unique<CycleReporter>(request.settings.locale, events),
      events.stop());
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  events.send(CycleFinished{std::move(*outcome)});
  return ok();
}

}  // namespace

std::string cycle_stage_label(std::string_view locale, CycleStage stage) {
  const StageLabel& label = kStageLabels[static_cast<std::size_t>(stage)];
  return std::string(russian_labels(locale) ? label.russian : label.english);
}

std::string command_outcome_label(std::string_view locale, bool success) {
  if (russian_labels(locale)) {
    return success ? "Команда завершилась успешно" : "Команда завершилась с ошибкой";
  }
  return success ? "Command completed successfully" : "Command failed";
}

// Takes the event by value, so the text of an output line can be moved into the log line instead
// of copied.
void CycleReporter::send_cycle_event(CycleEvent event) const {
  if (auto* stage = std::get_if<CycleStageEvent>(&event)) {
    events_.send(StageChanged{cycle_stage_label(locale_, stage->stage), stage->attempt,
                              stage->max_attempts});
  } else if (auto* started = std::get_if<CommandStartedEvent>(&event)) {
    // Program "cmake" with arguments "--build" and "out" is shown as "$ cmake --build out".
    // Arguments are not quoted, so one that contains a space looks like two; the line is meant for
    // reading.
    std::string text = "$ " + started->program + " ";
    for (std::size_t i = 0; i < started->args.size(); ++i) {
      if (i > 0) text += ' ';
      text += started->args[i];
    }
    events_.send(CycleLogLine{std::move(text), false});
  } else if (auto* line = std::get_if<OutputLineEvent>(&event)) {
    events_.send(CycleLogLine{std::move(line->text), line->is_error});
  } else if (auto* finished = std::get_if<CommandFinishedEvent>(&event)) {
    // The second field marks an error line, hence the negation: success == false is logged as an
    // error.
    events_.send(
        CycleLogLine{command_outcome_label(locale_, finished->success), !finished->success});
  }
}

void run_cycle_request(CycleJobRequest request, std::stop_token stop) {
  const JobEvents events(request.events, stop);
  run_job_body(events, [&]() -> Status {
    // run_cycle_with_provider dereferences the root without a test and relies on this refusal.
    if (!request.workspace_root) return fail(std::string(kWorkspaceNotOpened));
    if (request.proposal.files.empty()) return fail(std::string(kProposalEmpty));
    return with_run_provider(
        request.settings, request.server_url, request.token,
        [&](const auto& provider) { return run_cycle_with_provider(provider, request, events); });
  });
}

}  // namespace vy::app
