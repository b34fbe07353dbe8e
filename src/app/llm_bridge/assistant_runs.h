#pragma once
// The three operations through which the chat controller starts the assistant's background work.
// Each runs on the UI thread, creates the job's own event channel, copies what the job needs out of
// the state (each member under its own read lock, one at a time), spawns the job on the runtime and
// hands back the receiving end with the task handle. The jobs never touch the state.

#include <memory>
#include <string>
#include <vector>

#include "app/llm_bridge/architect_run.h"
#include "app/llm_bridge/run_events.h"
#include "app/state/app_state.h"
#include "core/runtime/task.h"

namespace vy::app {

inline constexpr std::size_t kFocusFileLimit = 12;
inline constexpr std::size_t kDigestProblemLimit = 20;

struct AssistantRunHandle {
  ChatRunReceiver events;
  TaskHandle task;
};

// `history` is the thread as it was before the new user message and the streaming reply.
AssistantRunHandle start_assistant_run(std::shared_ptr<AppState> state,
                                       std::vector<ChatMessageView> history,
                                       std::string instruction, ArchitectRequestKind kind);
AssistantRunHandle spawn_apply_proposal(std::shared_ptr<AppState> state);
AssistantRunHandle spawn_apply_with_auto_heal(std::shared_ptr<AppState> state);

// The active file, the open documents, the files with problems, then the graph's File nodes: each
// path once, the first 12 in that order.
std::vector<std::string> agent_focus_files(const AppState& state);
// "path:line:column message" per problem (one-based), at most 20 lines; the summary text when
// there is no problem.
std::string problems_digest(const AppState& state);

}  // namespace vy::app
