/*
 * Tells progress events from terminal ones, and turns each way a job body can fail into one
 * closing event.
 */
#include "app/llm_bridge/run_events.h"

#include <exception>

#include <spdlog/spdlog.h>

namespace vy::app {

bool is_terminal_event(const ChatRunEvent& event) {
  return std::holds_alternative<AnswerReady>(event) || std::holds_alternative<PlanReady>(event) ||
         std::holds_alternative<ProposalReady>(event) ||
         std::holds_alternative<CycleFinished>(event) ||
         std::holds_alternative<ChangesApplied>(event) || std::holds_alternative<RunFailed>(event);
}

void run_job_body(const JobEvents& events, const std::function<Status()>& body) {
  std::string failure;
  Error error;
  try {
    Status status = body();
    if (status) return;
    // The message is taken first, because the next line moves the error away.
    failure = status.error().message();
    error = std::move(status.error());
  } catch (const std::exception& error) {
    // This `error` hides the outer one, which stays default in the event sent below.
    spdlog::error("assistant job failed: {}", error.what());
    failure = error.what();
  } catch (...) {
    failure = "the job ended with an unknown failure";
  }
  events.send(RunFailed{std::move(failure), std::move(error)});
}

}  // namespace vy::app
