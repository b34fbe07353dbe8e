#pragma once
// The three ways the chat starts background work, behind one interface so that tests can hold the
// sending end of a run's channel. The real ones start the assistant's jobs (assistant_runs.h).

#include <memory>
#include <string>
#include <vector>

#include "app/llm_bridge/architect_run.h"
#include "app/llm_bridge/assistant_runs.h"
#include "app/state/app_state.h"
#include "app/state/chat/chat_records.h"

namespace vy::app {

class RunStarters {
 public:
  virtual ~RunStarters() = default;
  // `history` is the conversation before the new user message and the streaming reply.
  virtual AssistantRunHandle start_assistant_run(std::shared_ptr<AppState> state,
                                                 std::vector<ChatMessageView> history,
                                                 std::string instruction,
                                                 ArchitectRequestKind kind) = 0;
  virtual AssistantRunHandle spawn_apply_proposal(std::shared_ptr<AppState> state) = 0;
  virtual AssistantRunHandle spawn_apply_with_auto_heal(std::shared_ptr<AppState> state) = 0;
};

std::shared_ptr<RunStarters> real_run_starters();

}  // namespace vy::app
