#pragma once
// "Apply with auto-fix" as a job: the accepted hunks go through the core's apply-and-verify cycle
// with the chosen provider; the cycle's events reach the chat as StageChanged and CycleLogLine,
// its end as one CycleFinished or RunFailed.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/llm_bridge/run_events.h"
#include "app/state/proposal.h"
#include "app/state/state_records.h"
#include "core/cycle/cycle_events.h"
#include "core/runtime/write_turns.h"

namespace vy::app {

// Russian only for exactly "ru-RU".
std::string cycle_stage_label(std::string_view locale, CycleStage stage);
std::string command_outcome_label(std::string_view locale, bool success);

// The application's sink of the cycle's events.
class CycleReporter final : public CycleEventSink {
 public:
  CycleReporter(std::string locale, JobEvents events)
      : locale_(std::move(locale)), events_(std::move(events)) {}
  void send_cycle_event(CycleEvent event) const override;

 private:
  std::string locale_;
  JobEvents events_;
};

struct CycleJobRequest {
  Proposal proposal;
  std::optional<std::filesystem::path> workspace_root;
  ProviderSettings settings;
  std::string server_url;
  std::string token;
  ChatRunSender events;
  std::chrono::milliseconds command_timeout{60'000};
  // The application's write turns, taken by the cycle's writes.
  std::shared_ptr<WriteTurns> write_turns;
};

void run_cycle_request(CycleJobRequest request, std::stop_token stop);

}  // namespace vy::app
